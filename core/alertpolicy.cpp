#include "core/alertpolicy.h"

#include <algorithm>

namespace {
// What the notification says; the agent's state is not part of it.
bool sameNotice(const WaitingRooms &a, const WaitingRooms &b)
{
    return a.count == b.count && a.newestRoom == b.newestRoom && a.newestTime == b.newestTime
        && a.newestAddress == b.newestAddress;
}

// The time of day out of "date time#more", as the room list shows it; a
// stamp without a blank is shown whole.
QString shownTime(const QString &created)
{
    const QString head = created.section(QLatin1Char('#'), 0, 0);
    const QStringList words = head.split(QLatin1Char(' '));
    return words.size() > 1 ? words.at(1) : head;
}

bool isRoomNumber(const QString &id)
{
    return !id.isEmpty() && id.size() <= 18
        && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
}

WaitingRooms waitingRoomsOf(const ConsoleSnapshot &snapshot)
{
    WaitingRooms rooms;
    rooms.count = int(snapshot.waiting.size());
    rooms.agentAway = snapshot.agentAway;
    qlonglong newestNumber = -1;
    for (const WaitingRoom &room : snapshot.waiting) {
        // Rooms are numbered as they are made: the highest number is the newest.
        const qlonglong number = isRoomNumber(room.id) ? room.id.toLongLong() : -1;
        if (number < newestNumber)
            continue;
        newestNumber = number;
        rooms.newestRoom = room.id;
        rooms.newestTime = shownTime(room.created);
        rooms.newestAddress = room.visitorAddress.trimmed();
    }
    return rooms;
}

AlertPolicy::Actions AlertPolicy::customerWaits(bool windowInFront) const
{
    // The agent works in the client already: lifting the window would cover
    // what he types in, and the blink would tell him what he sees.
    Actions actions;
    if (windowInFront)
        return actions;
    actions.lift = m_settings.liftWindow;
    actions.blink = m_settings.blinkTray;
    return actions;
}

AlertPolicy::Actions AlertPolicy::withdraw()
{
    Actions actions;
    if (m_noticeShown)
        actions.notice = Notice::Withdraw;
    m_noticeShown = false;
    return actions;
}

AlertPolicy::Actions AlertPolicy::snapshot(const ConsoleSnapshot &snapshot, bool windowFocused, qint64 now)
{
    return roomsShown(waitingRoomsOf(snapshot), windowFocused, now);
}

AlertPolicy::Actions AlertPolicy::roomsShown(const WaitingRooms &rooms, bool windowFocused, qint64 now)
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

AlertPolicy::Actions AlertPolicy::windowFocused()
{
    stopRepeats();
    return {};
}

AlertPolicy::Actions AlertPolicy::tick(qint64 now)
{
    Actions actions;
    if (!isRepeating() || now < m_nextRepeatAt)
        return actions;
    actions.sound = true;
    --m_repeatsLeft;
    m_nextRepeatAt = now + RepeatIntervalMs;
    return actions;
}

AlertPolicy::Actions AlertPolicy::setSettings(const AlertSettings &settings)
{
    m_settings = settings;
    if (!m_settings.sound || isQuiet(m_rooms))
        stopRepeats();
    m_repeatsLeft = std::min(m_repeatsLeft, m_settings.soundRepeats);
    Actions actions = m_settings.notify ? Actions{} : withdraw();
    actions.stopBlink = !m_settings.blinkTray;
    return actions;
}

AlertPolicy::Actions AlertPolicy::test() const
{
    Actions actions;
    actions.lift = m_settings.liftWindow;
    actions.blink = m_settings.blinkTray;
    if (m_settings.notify)
        actions.notice = Notice::Test;
    actions.sound = m_settings.sound;
    return actions;
}

AlertPolicy::Actions AlertPolicy::testBlinkEnded() const
{
    Actions actions;
    actions.stopBlink = m_rooms.count == 0;
    return actions;
}
