/*
 * Opens a downloaded file or shows its folder by handing the request to the desktop, with the file
 * manager's D-Bus service preferred for folders and QDesktopServices as the fallback.
 */
#include "browser/fileopener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#ifdef QUVA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#endif

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace {

#ifdef QUVA_HAVE_DBUS
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that is running, or that the bus can start.
bool fileManagerPresent(const QDBusConnection &bus)
{
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    if (names->isServiceRegistered(FileManagerService))
        return true;
    // A file manager that is not running still counts when the bus can start it, since the call
    // itself then launches it.
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(FileManagerService);
}
#endif

} // namespace

bool DesktopFileOpener::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopFileOpener::showInFolder(const QString &path)
{
#ifdef QUVA_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && fileManagerPresent(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(FileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           FileManagerService, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        // Not waited for: a file manager that starts first must not hold the window.
        if (bus.send(call))
            return true;
        qCDebug(lcBrowser) << "file manager not reached:" << bus.lastError().message();
    }
#endif
    // Reached without a usable file manager service or when sending failed; it opens the folder
    // alone, so "/tmp/a.pdf" opens "/tmp".
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
