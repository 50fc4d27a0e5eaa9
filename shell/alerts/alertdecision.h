#pragma once

#include "shell/alerts/alertsettings.h"
#include "shell/alerts/waitingrooms.h"

#include <QtGlobal>

// Decides when the desktop notification and the sound go out. The console
// signals every 3 s while a customer waits; an alert belongs to a rise of the
// number of waiting rooms, not to a cycle. The sound repeats every 30 s while
// customers wait, at most the agent's number of times, and stops once a room
// is taken, the agent focuses the window or nobody waits. Times are
// milliseconds on any steady clock.
class AlertDecision
{
public:
    static constexpr qint64 RepeatIntervalMs = 30000;

    enum class Notice {
        Keep,      // the notification stays as it is
        Post,      // show it, or update the one shown, with rooms()
        Withdraw,  // take it away
    };
    struct Actions
    {
        Notice notice = Notice::Keep;
        bool sound = false;
        friend bool operator==(const Actions &, const Actions &) = default;
    };

    explicit AlertDecision(const AlertSettings &settings = {}) : m_settings(settings) {}

    // The room list as read after a console cycle (or before a repeat).
    Actions roomsRead(const WaitingRooms &rooms, bool windowFocused, qint64 now);
    Actions windowFocused();
    // A repeat is due at nextRepeatAt(); early or late calls are fine.
    Actions tick(qint64 now);
    // Takes effect at once: a notification switched off goes away, a sound
    // switched off stops repeating.
    Actions setSettings(const AlertSettings &settings);
    // The agent closed the notification on the desktop.
    void noticeClosed() { m_noticeShown = false; }

    const WaitingRooms &rooms() const { return m_rooms; }
    const AlertSettings &settings() const { return m_settings; }
    bool isNoticeShown() const { return m_noticeShown; }
    bool isRepeating() const { return m_repeatsLeft > 0; }
    qint64 nextRepeatAt() const { return m_nextRepeatAt; }

private:
    bool isQuiet(const WaitingRooms &rooms) const { return m_settings.quietWhenAway && rooms.agentAway; }
    void stopRepeats() { m_repeatsLeft = 0; }
    Actions withdraw();

    AlertSettings m_settings;
    WaitingRooms m_rooms;
    bool m_noticeShown = false;
    int m_repeatsLeft = 0;
    qint64 m_nextRepeatAt = 0;
};
