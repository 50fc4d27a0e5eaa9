#include "shell/wake/sleepwatch.h"

#include "shell/wake/wakelog.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// The system tells every top-level window of the program that it resumed
// (WM_POWERBROADCAST); PBT_APMRESUMEAUTOMATIC comes after every resume,
// whether or not a user is there to see it.
class WindowsSleepWatch : public SleepWatch, public QAbstractNativeEventFilter
{
public:
    WindowsSleepWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~WindowsSleepWatch() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC && !m_told) {
            // Each top-level window gets the broadcast: one resume, one signal.
            m_told = true;
            qCDebug(lcWake) << "resumed from sleep";
            QMetaObject::invokeMethod(this, [this] {
                m_told = false;
                emit resumed();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_told = false;
};

} // namespace

std::unique_ptr<SleepWatch> SleepWatch::forThisSystem()
{
    return std::make_unique<WindowsSleepWatch>();
}
