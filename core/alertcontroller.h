#pragma once

#include "browser/pages/consolesnapshot.h"
#include "shell/alerts/alertdecision.h"

#include <QObject>

#include <functional>

class AlertNotice;
class AlertSound;
class QTimer;

// What the notification tells of the console's snapshot: how many rooms
// wait, and the newest of them (the highest room number; a list without
// numbers goes by its order) with its time as the room list shows it.
WaitingRooms waitingRoomsOf(const ConsoleSnapshot &snapshot);

// Drives the notification and the sound from the console's snapshots: each
// one says who waits now, and the decision says what goes out. The console
// tells at once when the agent goes away, and the client when the page
// leaves the console, so a repeat goes by what was told last.
class AlertController : public QObject
{
    Q_OBJECT
public:
    AlertController(AlertNotice &notice, AlertSound &sound, QObject *parent = nullptr);

    // Milliseconds of a steady clock (a monotonic timer by default).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Whether the agent has the main window focused.
    void setFocusCheck(std::function<bool()> focused) { m_focused = std::move(focused); }

    const AlertSettings &settings() const { return m_decision.settings(); }
    void setSettings(const AlertSettings &settings);
    const AlertDecision &decision() const { return m_decision; }

    // The console ended a cycle, or told of a change between cycles.
    void snapshotArrived(const ConsoleSnapshot &snapshot);
    // The page no longer holds the console: nobody is known to wait.
    void consoleEnded();
    void windowFocused();
    // A repeat may be due; the timer calls it, tests may too.
    void repeatDue();
    // The settings dialog's "测试提醒": the notification and the sound as
    // set, whether or not anybody waits.
    void testAlerts();

    // The notice's own events.
    void noticeActivated() { emit activationRequested(); }
    void noticeClosed() { m_decision.noticeClosed(); }

signals:
    // The agent chose the notification: bring the window to the front.
    void activationRequested();

private:
    void roomsShown(const WaitingRooms &rooms);
    void apply(const AlertDecision::Actions &actions);
    void armRepeat();
    qint64 now() const { return m_clock(); }

    AlertNotice &m_notice;
    AlertSound &m_sound;
    AlertDecision m_decision;
    QTimer *m_repeat;
    std::function<qint64()> m_clock;
    std::function<bool()> m_focused;
};
