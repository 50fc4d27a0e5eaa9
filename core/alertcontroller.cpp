/*
 * Passes console, focus, settings and pause events to the alert policy, then carries out the
 * notice, outage and sound actions it returns. Handlers that can move the next due time ask the
 * policy first, apply its answer, then rearm one single-shot timer. When that timer fires, the
 * policy is ticked and the timer armed again, so the policy alone holds the schedule.
 */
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
    // The shared pointer lets the copyable std::function keep the timer alive after the
    // constructor returns.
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
    applyWithLift(m_policy.snapshot(snapshot, m_focused(), now()));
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
    applyWithLift(m_policy.tick(now()));
    armRepeat();
}

void AlertController::pauseFor(qint64 ms)
{
    // Zero and negative values both pause until the next login. At clock 5000, 60000 pauses until
    // 65000.
    apply(ms > 0 ? m_policy.pauseUntil(now() + ms) : m_policy.pauseUntilNextLogin());
    armRepeat();
}

void AlertController::resume()
{
    apply(m_policy.resume(now()));
    armRepeat();
}

void AlertController::loggedIn()
{
    apply(m_policy.loggedIn(now()));
    armRepeat();
}

// Only snapshots and ticks raise the lift signal; `setSettings` and `testAlerts` return their
// actions to the caller instead.
void AlertController::applyWithLift(const AlertPolicy::Actions &actions)
{
    apply(actions);
    if (actions.lift)
        emit liftRequested();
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
        m_notice.post(m_policy.rooms(), settings().urgent || actions.urgent);
        break;
    case AlertPolicy::Notice::Withdraw:
        m_notice.withdraw();
        break;
    case AlertPolicy::Notice::Test:
        m_notice.postTest(settings().urgent);
        break;
    }
    if (actions.outage == AlertPolicy::OutageNotice::Post)
        m_notice.postOutage();
    else if (actions.outage == AlertPolicy::OutageNotice::Withdraw)
        m_notice.withdrawOutage();
    // A failed sound is only logged, after the notices have been handled.
    if (actions.sound && !m_sound.play())
        qCDebug(lcAlerts) << "the alert sound could not be played";
}

// Starting a running timer replaces its deadline, so one wake-up is pending at most. An overdue
// event, say 9000 at clock 9500, gives -500, clamped to 0.
void AlertController::armRepeat()
{
    const std::optional<qint64> next = m_policy.nextEventAt();
    if (!next) {
        m_repeat->stop();
        return;
    }
    // A pause of an hour is looked at again before its end, never later.
    m_repeat->start(int(qBound<qint64>(0, *next - now(), AlertPolicy::RepeatIntervalMs)));
}
