#pragma once

#include "browser/pages/consolesnapshot.h"
#include "shell/alerts/alertsettings.h"
#include "shell/alerts/waitingrooms.h"

#include <QHash>
#include <QSet>
#include <QtGlobal>

#include <optional>

// What the client does when customers wait, decided in one place from what
// the console says (its title and its snapshot), whether the agent has the
// window in front or focused, the agent's alert settings and the clock.
//
// The title "HaveKF" lifts the window and blinks the tray icon, as the agent
// chose. The notification and the sound belong to a rise of the number of
// waiting rooms, not to a cycle: the console tells every 3 s while a customer
// waits. The sound repeats every 30 s while customers wait, at most the
// agent's number of times, and stops once a room is taken, the agent focuses
// the window or nobody waits. Times are milliseconds on any steady clock.
class AlertPolicy
{
public:
    static constexpr qint64 RepeatIntervalMs = 30000;
    // How long the lists may go unanswered before the agent is told outside the page.
    static constexpr qint64 OutageNoticeAfterMs = 30000;
    // How long the agent's test blinks the tray icon.
    static constexpr qint64 TestBlinkMs = 5000;

    enum class Notice {
        Keep,      // the notification stays as it is
        Post,      // show it, or update the one shown, with rooms()
        Withdraw,  // take it away
        Test,      // the agent's test: a notification of its own that goes by itself
    };
    enum class OutageNotice { Keep, Post, Withdraw };
    struct Actions
    {
        bool lift = false;       // lift the window above the others and restore it
        bool blink = false;      // blink the tray icon
        bool stopBlink = false;  // stop blinking, if it does
        Notice notice = Notice::Keep;
        bool urgent = false;     // the notice goes out as urgent, whatever the setting
        bool sound = false;
        OutageNotice outage = OutageNotice::Keep;
        friend bool operator==(const Actions &, const Actions &) = default;
    };

    explicit AlertPolicy(const AlertSettings &settings = {}) : m_settings(settings) {}

    // The console's title says that a customer waits for an agent.
    Actions customerWaits(bool windowInFront) const;
    // The console's snapshot at the end of a cycle (or of a change between cycles).
    Actions snapshot(const ConsoleSnapshot &snapshot, bool windowFocused, qint64 now);
    // The page no longer holds the console: nobody is known to wait.
    Actions consoleEnded(qint64 now) { return snapshot(ConsoleSnapshot{}, false, now); }
    Actions windowFocused();
    // Something is due at nextEventAt() (a repeat, a customer waiting long, the
    // outage notice, the end of a pause); early or late calls are fine.
    Actions tick(qint64 now);
    // The time of the next tick that may do something; none when nothing is due.
    std::optional<qint64> nextEventAt() const;

    // "暂停提醒": no notification and no sound until `until`, or until the
    // agent logs in again; the title's lift and blink go on.
    Actions pauseUntil(qint64 until);
    Actions pauseUntilNextLogin();
    Actions resume(qint64 now);
    Actions loggedIn(qint64 now) { return m_pausedUntilLogin ? resume(now) : Actions{}; }
    bool isPaused(qint64 now) const { return m_pausedUntilLogin || now < m_pausedUntil; }
    // Takes effect at once: a notification switched off goes away, a sound
    // switched off stops repeating, a blink switched off stops.
    Actions setSettings(const AlertSettings &settings);
    // The agent closed the notification on the desktop.
    void noticeClosed() { m_noticeShown = false; }
    // "测试提醒": every alert that is on, whether or not anybody waits; the
    // blink ends by testBlinkEnded() after TestBlinkMs.
    Actions test() const;
    // A customer who came meanwhile keeps the icon blinking.
    Actions testBlinkEnded() const;

    // What the notification tells: how many rooms wait and the newest of them.
    const WaitingRooms &rooms() const { return m_rooms; }
    const AlertSettings &settings() const { return m_settings; }
    bool isNoticeShown() const { return m_noticeShown; }
    bool isRepeating() const { return m_repeatsLeft > 0; }
    qint64 nextRepeatAt() const { return m_nextRepeatAt; }
    bool isOutageNoticeShown() const { return m_outageShown; }

private:
    Actions roomsShown(const WaitingRooms &rooms, bool windowFocused, qint64 now);
    bool isQuiet(const WaitingRooms &rooms) const { return m_settings.quietWhenAway && rooms.agentAway; }
    void stopRepeats() { m_repeatsLeft = 0; }
    Actions withdraw();
    // Rooms seen waiting for the first time now start their wait; rooms that
    // no longer wait are forgotten.
    void trackWaits(const ConsoleSnapshot &snapshot, qint64 now);
    // A customer has waited longer than the agent's limit: once per room.
    void escalate(Actions &actions, qint64 now);
    std::optional<qint64> nextEscalationAt() const;
    Actions outageSeen(bool lost, qint64 now);
    void tellWait(qint64 now);

    AlertSettings m_settings;
    WaitingRooms m_rooms;
    QHash<QString, qint64> m_waitingSince;  // room id -> first seen waiting
    QSet<QString> m_escalated;
    std::optional<qint64> m_outageSince;
    bool m_outageShown = false;
    qint64 m_pausedUntil = 0;
    bool m_pausedUntilLogin = false;
    bool m_noticeShown = false;
    int m_repeatsLeft = 0;
    qint64 m_nextRepeatAt = 0;
};

// What the notification tells of a snapshot: how many rooms wait, and the
// newest of them (the highest room number; a list without numbers goes by
// its order) with its time as the room list shows it.
WaitingRooms waitingRoomsOf(const ConsoleSnapshot &snapshot);
