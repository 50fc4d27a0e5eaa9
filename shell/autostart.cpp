/*
 * Reads and changes whether the client starts at login, keeping no copy of the state: each query
 * goes to the desktop entry file or to the Windows registry. The factory at the end picks the
 * backend at compile time and hands the file backend its path and the entry bytes built into the
 * program. Enabling writes those bytes, disabling deletes the file, and reading also respects the
 * off switches inside it.
 */
#include "shell/autostart.h"

#include "shell/shelllog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QSettings>
#endif

namespace {

// A desktop's own "startup applications" tool switches an entry off by
// writing one of these into the user's file instead of deleting it.
bool switchedOff(const QByteArray &entry)
{
    for (QByteArray line : entry.split('\n')) {
        // Trimming also drops the carriage return of a CRLF file, so "Hidden=true\r" still
        // matches.
        line = line.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return true;
    }
    return false;
}

} // namespace

XdgAutostartFile::XdgAutostartFile(QString path, QByteArray desktopEntry)
    : m_path(std::move(path))
    , m_desktopEntry(std::move(desktopEntry))
{
}

QString XdgAutostartFile::defaultPath()
{
    // GenericConfigLocation honours XDG_CONFIG_HOME and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/" QUVA_APP_ID ".desktop");
}

QByteArray XdgAutostartFile::installedDesktopEntry()
{
    QFile entry(QStringLiteral(":/desktop/entry.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    return entry.readAll();
}

bool XdgAutostartFile::isEnabled() const
{
    // A file that is missing or cannot be opened counts as off.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !switchedOff(file.readAll());
}

bool XdgAutostartFile::setEnabled(bool enabled)
{
    if (!enabled) {
        // A missing file is already the wanted state, so switching off twice succeeds both times.
        if (!QFileInfo::exists(m_path) || QFile::remove(m_path))
            return true;
        qCWarning(lcShell) << "cannot remove the autostart file" << m_path;
        return false;
    }
    // QSaveFile replaces the target only on commit(), so a failure at an earlier step leaves the
    // existing entry intact. The whole file is replaced, including an off line that a desktop tool
    // added.
    QSaveFile file(m_path);
    if (QDir().mkpath(QFileInfo(m_path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(m_desktopEntry) == m_desktopEntry.size() && file.commit()) {
        return true;
    }
    qCWarning(lcShell) << "cannot write the autostart file" << m_path << file.errorString();
    return false;
}

#ifdef Q_OS_WIN
namespace {

// The current user's Run key: one value holding the quoted program path.
class WindowsRunKey : public AutostartEntry
{
public:
    bool isEnabled() const override
    {
        const QSettings key(runKeyPath(), QSettings::NativeFormat);
        return key.contains(valueName());
    }
    bool setEnabled(bool enabled) override
    {
        QSettings key(runKeyPath(), QSettings::NativeFormat);
        if (enabled)
            key.setValue(valueName(), command());
        else
            key.remove(valueName());
        // QSettings may delay its writes; sync() forces them out so that status() reflects this
        // change.
        key.sync();
        return key.status() == QSettings::NoError;
    }

private:
    static QString runKeyPath()
    {
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    }
    static QString valueName() { return QStringLiteral("QuvaKF"); }
    static QString command()
    {
        // The quotes keep a path with spaces, as under "Program Files", from being split at the
        // first space.
        return QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
            + QLatin1Char('"');
    }
};

} // namespace
#endif

std::unique_ptr<AutostartEntry> AutostartEntry::forThisDesktop()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsRunKey>();
#else
    return std::make_unique<XdgAutostartFile>(XdgAutostartFile::defaultPath(),
                                              XdgAutostartFile::installedDesktopEntry());
#endif
}
