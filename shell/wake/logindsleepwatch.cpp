#include "shell/wake/sleepwatch.h"

#include "shell/wake/wakelog.h"

#include <QDBusConnection>
#include <QDBusError>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// logind says PrepareForSleep(true) before the machine sleeps and
// PrepareForSleep(false) once it runs again. The match names logind's bus
// name, so only its owner's signal counts.
class LogindSleepWatch : public SleepWatch
{
    Q_OBJECT
public:
    LogindSleepWatch()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            qCDebug(lcWake) << "no system bus, so no word of sleep:" << bus.lastError().message();
            return;
        }
        // A match needs no logind yet: one that starts later is heard too.
        if (!bus.connect(LogindService, LogindPath, LogindManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool))))
            qCDebug(lcWake) << "cannot listen for logind:" << bus.lastError().message();
    }

private slots:
    void prepareForSleep(bool start)
    {
        qCDebug(lcWake) << (start ? "going to sleep" : "resumed from sleep");
        if (!start)
            emit resumed();
    }
};

} // namespace

std::unique_ptr<SleepWatch> SleepWatch::forThisSystem()
{
    return std::make_unique<LogindSleepWatch>();
}

#include "logindsleepwatch.moc"
