#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace APIREG {

// Where the client's values live: the registry on Windows, a per-user file
// elsewhere. Key paths look like registry paths ("Software\QuvaKF\login") on
// every platform; value names match without regard to letter case.
class SettingsBackend
{
public:
    virtual ~SettingsBackend() = default;

    // Absent when the key or value is missing, not a string, or unreadable.
    virtual std::optional<QString> read(const QString &keyPath, const QString &valueName) const = 0;
    // False when nothing was stored; the previous value then stays as it was.
    virtual bool write(const QString &keyPath, const QString &valueName, const QString &data) = 0;
    // Several values of one key, in the given order; a store that can replaces
    // them all at once, so that no moment holds some of them new and some old.
    virtual bool writeValues(const QString &keyPath, const QList<std::pair<QString, QString>> &values)
    {
        bool stored = true;
        for (const auto &[name, data] : values)
            stored &= write(keyPath, name, data);
        return stored;
    }
    // Where the values live, as the user would look for them (a file's path).
    virtual QString location() const = 0;
};

// The store for this platform, looked up afresh so that a changed
// environment (a test's XDG_CONFIG_HOME) takes effect on the next call.
std::unique_ptr<SettingsBackend> createPlatformBackend();

// A string value ends at its first NUL, as a registry string read does.
inline QString textBeforeNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

} // namespace APIREG
