#pragma once

#include "core/alertpolicy.h"

#include <QObject>

#include <functional>

class AlertNotice;
class AlertSound;
class QTimer;

// Carries out the policy's notification and sound: each snapshot of the
// console says who waits now, and the policy says what goes out; the repeat
// timer asks it again. The console tells at once when the agent goes away,
// and the client when the page leaves the console, so a repeat goes by what
// was told last.
class AlertController : public QObject
{
    Q_OBJECT
public:
    AlertController(AlertNotice &notice, AlertSound &sound, QObject *parent = nullptr);

    // Milliseconds of a steady clock (a monotonic timer by default).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Whether the agent has the main window focused.
    void setFocusCheck(std::function<bool()> focused) { m_focused = std::move(focused); }

    const AlertSettings &settings() const { return m_policy.settings(); }
    // What the policy answered, notification and sound carried out: the
    // window's part is the caller's.
    AlertPolicy::Actions setSettings(const AlertSettings &settings);
    const AlertPolicy &policy() const { return m_policy; }

    // The console ended a cycle, or told of a change between cycles.
    void snapshotArrived(const ConsoleSnapshot &snapshot);
    // The page no longer holds the console: nobody is known to wait.
    void consoleEnded();
    void windowFocused();
    // A repeat may be due; the timer calls it, tests may too.
    void repeatDue();
    // The settings dialog's "测试提醒": the notification and the sound as
    // set, whether or not anybody waits; the window's part is the caller's.
    AlertPolicy::Actions testAlerts();
    // "暂停提醒": for `ms`, or until the next login when 0; and its end.
    void pauseFor(qint64 ms);
    void resume();
    void loggedIn();
    bool isPaused() const { return m_policy.isPaused(now()); }

    // The notice's own events.
    void noticeActivated() { emit activationRequested(); }
    void noticeClosed() { m_policy.noticeClosed(); }

signals:
    // The agent chose the notification: bring the window to the front.
    void activationRequested();
    // A customer has waited too long: lift the window, even over the agent's work.
    void liftRequested();

private:
    void apply(const AlertPolicy::Actions &actions);
    void applyWithLift(const AlertPolicy::Actions &actions);
    void armRepeat();
    qint64 now() const { return m_clock(); }

    AlertNotice &m_notice;
    AlertSound &m_sound;
    AlertPolicy m_policy;
    QTimer *m_repeat;
    std::function<qint64()> m_clock;
    std::function<bool()> m_focused;
};
