#include "core/alertcontroller.h"

#include "shell/alerts/alertslog.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/desktopnotice.h"

#include <QElapsedTimer>
#include <QTimer>

AlertController::AlertController(AlertNotice &notice, AlertSound &sound, QObject *parent)
    : QObject(parent), m_notice(notice), m_sound(sound), m_repeat(new QTimer(this))
{
    m_repeat->setSingleShot(true);
    connect(m_repeat, &QTimer::timeout, this, &AlertController::repeatDue);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
    m_focused = [] { return false; };
}

AlertPolicy::Actions AlertController::setSettings(const AlertSettings &settings)
{
    const AlertPolicy::Actions actions = m_policy.setSettings(settings);
    apply(actions);
    armRepeat();
    return actions;
}

void AlertController::snapshotArrived(const ConsoleSnapshot &snapshot)
{
    apply(m_policy.snapshot(snapshot, m_focused(), now()));
    armRepeat();
}

void AlertController::consoleEnded()
{
    apply(m_policy.consoleEnded(now()));
    armRepeat();
}

void AlertController::windowFocused()
{
    apply(m_policy.windowFocused());
    armRepeat();
}

void AlertController::repeatDue()
{
    apply(m_policy.tick(now()));
    armRepeat();
}

AlertPolicy::Actions AlertController::testAlerts()
{
    const AlertPolicy::Actions actions = m_policy.test();
    apply(actions);
    return actions;
}

void AlertController::apply(const AlertPolicy::Actions &actions)
{
    switch (actions.notice) {
    case AlertPolicy::Notice::Keep:
        break;
    case AlertPolicy::Notice::Post:
        m_notice.post(m_policy.rooms(), settings().urgent);
        break;
    case AlertPolicy::Notice::Withdraw:
        m_notice.withdraw();
        break;
    case AlertPolicy::Notice::Test:
        m_notice.postTest(settings().urgent);
        break;
    }
    if (actions.sound && !m_sound.play())
        qCDebug(lcAlerts) << "the alert sound could not be played";
}

void AlertController::armRepeat()
{
    if (!m_policy.isRepeating()) {
        m_repeat->stop();
        return;
    }
    m_repeat->start(int(qBound<qint64>(0, m_policy.nextRepeatAt() - now(), AlertPolicy::RepeatIntervalMs)));
}
