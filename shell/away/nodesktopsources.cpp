// Where the desktop offers none of the services the watches listen to.

#include "shell/away/idlewatch.h"
#include "shell/away/screenlockwatch.h"

#include "shell/away/awaylog.h"

ScreenLockWatch::ScreenLockWatch(QObject *parent)
    : QObject(parent)
{
}

void ScreenLockWatch::start()
{
    qCInfo(lcAway) << "no screen lock service on this platform: away on lock is off";
    // Set before the signal, so a slot that calls hasAsked() while handling sourcesAsked already
    // gets true.
    m_asked = true;
    emit sourcesAsked(false);
}

// The header declares both as slots, so moc's generated code refers to them and they need bodies
// to link.
void ScreenLockWatch::sessionPropertiesChanged(const QString &, const QVariantMap &, const QStringList &) {}
void ScreenLockWatch::screenSaverActiveChanged(bool) {}

std::vector<std::unique_ptr<IdleTimeSource>> IdleTimeSource::forThisDesktop()
{
    return {};
}
