#include "shell/alerts/alertdecision.h"

#include <algorithm>

namespace {
// What the notification says; the agent's state is not part of it.
bool sameNotice(const WaitingRooms &a, const WaitingRooms &b)
{
    return a.count == b.count && a.newestRoom == b.newestRoom && a.newestTime == b.newestTime
        && a.newestAddress == b.newestAddress;
}
}

AlertDecision::Actions AlertDecision::withdraw()
{
    Actions actions;
    if (m_noticeShown)
        actions.notice = Notice::Withdraw;
    m_noticeShown = false;
    return actions;
}

AlertDecision::Actions AlertDecision::roomsRead(const WaitingRooms &rooms, bool windowFocused, qint64 now)
{
    if (rooms.count <= 0) {
        stopRepeats();
        m_rooms = rooms;
        return withdraw();
    }
    Actions actions;
    if (isQuiet(rooms)) {
        // Nothing new while away; what is counted now is not alerted later
        // unless it was alerted already, so a rise seen while away still
        // alerts once the agent is back.
        stopRepeats();
        if (rooms.count < m_rooms.count)
            m_rooms = rooms;
        m_rooms.agentAway = true;
        return actions;
    }
    if (rooms.count > m_rooms.count) {
        if (m_settings.notify) {
            actions.notice = Notice::Post;
            m_noticeShown = true;
        }
        if (m_settings.sound) {
            actions.sound = true;
            m_repeatsLeft = windowFocused ? 0 : m_settings.soundRepeats;
            m_nextRepeatAt = now + RepeatIntervalMs;
        }
    } else {
        // A room was taken: the agent is at the list.
        if (rooms.count < m_rooms.count)
            stopRepeats();
        if (m_noticeShown && !sameNotice(rooms, m_rooms))
            actions.notice = Notice::Post;
    }
    m_rooms = rooms;
    return actions;
}

AlertDecision::Actions AlertDecision::windowFocused()
{
    stopRepeats();
    return {};
}

AlertDecision::Actions AlertDecision::tick(qint64 now)
{
    Actions actions;
    if (!isRepeating() || now < m_nextRepeatAt)
        return actions;
    actions.sound = true;
    --m_repeatsLeft;
    m_nextRepeatAt = now + RepeatIntervalMs;
    return actions;
}

AlertDecision::Actions AlertDecision::setSettings(const AlertSettings &settings)
{
    m_settings = settings;
    if (!m_settings.sound || isQuiet(m_rooms))
        stopRepeats();
    m_repeatsLeft = std::min(m_repeatsLeft, m_settings.soundRepeats);
    if (!m_settings.notify)
        return withdraw();
    return {};
}
