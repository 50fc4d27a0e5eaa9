#include "core/singleinstance.h"

#include <QDir>
#include <QStandardPaths>

QString SingleInstance::lockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The display names the desktop session where several share one user.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    display.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('_'));
    return folder + QStringLiteral("/quva-client") + display + QStringLiteral(".lock");
}

SingleInstance::SingleInstance() : m_lock(lockPath())
{
}

bool SingleInstance::tryAcquire()
{
    // A lock whose owner is no longer running counts as stale and is replaced.
    return m_lock.tryLock(0);
}
