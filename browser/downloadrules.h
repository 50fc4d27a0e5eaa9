#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// What decides where a file a page offers goes, without any window: the
// folder the save dialog starts in, a name the file system can hold, a name
// that takes nothing away from a file already there, and which downloads
// the agent asked for himself.
namespace DownloadRules {

// The longest file name most file systems hold, in bytes of the name as
// stored (UTF-8 on Linux).
constexpr int NameMaxBytes = 255;

// `name` cut to at most `maxBytes` bytes in the file system's encoding,
// keeping its extension (".txt", ".tar.gz" kept as ".gz") and never cutting
// a character in two. A name that fits comes back as it is.
QString fitFileName(const QString &name, int maxBytes = NameMaxBytes);

// The longest name the file system of `folder` holds (NameMaxBytes when it
// cannot tell).
int nameMaxBytes(const QString &folder);

// `folder/name`, or, when `taken` says that path is taken, the first of
// "name (1).ext", "name (2).ext", ... that is not.
QString freePath(const QString &folder, const QString &name, const std::function<bool(const QString &)> &taken);

// The folder the save dialog starts in: the folder chosen last while it is
// still there, else the user's download folder, made if it is missing, else
// the home folder; never the working directory.
QString startFolder(const QString &remembered);

// Why a download failed, in Chinese, from the engine's reason code
// (QWebEngineDownloadRequest::DownloadInterruptReason).
QString failureReason(int interruptReason);

// The agent's clicks and keys as permission to download: each input in a
// window lets one download that the window's page starts within GraceMs
// through (a few at most, for quick clicks); anything else a page downloads
// is asked for first. A page cannot make such input (a click from script is
// none).
class UserGestures
{
public:
    // Generous: on a busy machine the offer can come seconds after the click,
    // and a page's own downloads are held to MostPending all the same.
    static constexpr qint64 GraceMs = 15000;
    static constexpr int MostPending = 3;

    void input(const void *window, qint64 nowMs);
    // True, once per input, for a download started within the grace time.
    bool take(const void *window, qint64 nowMs);

private:
    QHash<const void *, QList<qint64>> m_inputs;
};

} // namespace DownloadRules
