/*
 * Turns what the console reports, the window's focus, the settings and the clock into an Actions
 * value that the caller carries out; nothing here shows, plays or lifts anything itself. Each
 * snapshot runs through trackWaits(), roomsShown(), escalate() and outageSeen(), in that order,
 * and tick() does the part that depends on time alone. m_rooms is both what the notification tells
 * and the count that the next snapshot is measured against, so where it is replaced decides what
 * counts as a rise. The times passed in must all come from the same clock, because they are stored
 * and compared across calls.
 */
#include "core/alertpolicy.h"

#include <algorithm>

namespace {
// What the notification says; the agent's state is not part of it.
bool sameNotice(const WaitingRooms &a, const WaitingRooms &b)
{
    // newestWaitedSeconds is left out too: tellWait() fills it in later, so comparing it could
    // make an unchanged list look new.
    return a.count == b.count && a.newestRoom == b.newestRoom && a.newestTime == b.newestTime
        && a.newestAddress == b.newestAddress;
}

// The time of day out of "date time#more", as the room list shows it; a
// stamp without a blank is shown whole.
QString shownTime(const QString &created)
{
    // "2024-05-01 12:30:00#7" gives "12:30:00", while "12:30#7" has no blank and gives "12:30".
    const QString head = created.section(QLatin1Char('#'), 0, 0);
    const QStringList words = head.split(QLatin1Char(' '));
    return words.size() > 1 ? words.at(1) : head;
}

bool isRoomNumber(const QString &id)
{
    // Eighteen digits fit into a qlonglong, so toLongLong() cannot overflow on an id that passes.
    // The range check admits ASCII digits only.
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
        // An id that is no number counts as -1, and ties go to the later room. Ids "7", "x", "12"
        // end at "12", with "x" skipped; in a list without numbers the last room wins.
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
    // Withdraw is asked for only while a notice is up, so a second call in a row returns Keep.
    if (m_noticeShown)
        actions.notice = Notice::Withdraw;
    m_noticeShown = false;
    return actions;
}

AlertPolicy::Actions AlertPolicy::snapshot(const ConsoleSnapshot &snapshot, bool windowFocused, qint64 now)
{
    // Waits come first because escalate() and tellWait() look rooms up in m_waitingSince.
    // roomsShown() must run before escalate(), which checks the agent's state in m_rooms.
    trackWaits(snapshot, now);
    Actions actions = roomsShown(waitingRoomsOf(snapshot), windowFocused, now);
    escalate(actions, now);
    actions.outage = outageSeen(snapshot.connectionLost, now).outage;
    // Done last, as roomsShown() replaces m_rooms and with it the seconds told before.
    if (actions.notice == Notice::Post)
        tellWait(now);
    return actions;
}

void AlertPolicy::trackWaits(const ConsoleSnapshot &snapshot, qint64 now)
{
    // Built afresh from the snapshot: a room seen before keeps its first time, a new one gets now,
    // and one that is gone drops out.
    QHash<QString, qint64> since;
    for (const WaitingRoom &room : snapshot.waiting)
        since.insert(room.id, m_waitingSince.value(room.id, now));
    m_waitingSince.swap(since);
    // A room taken and waiting again is a new wait, alerted anew.
    for (auto it = m_escalated.begin(); it != m_escalated.end();)
        it = m_waitingSince.contains(*it) ? std::next(it) : m_escalated.erase(it);
}

void AlertPolicy::tellWait(qint64 now)
{
    const auto since = m_waitingSince.constFind(m_rooms.newestRoom);
    // Whole seconds, rounded down: 95500 ms gives 95. The value is -1 when the newest room has no
    // recorded start.
    m_rooms.newestWaitedSeconds = since == m_waitingSince.cend() ? -1 : (now - *since) / 1000;
}

std::optional<qint64> AlertPolicy::nextEscalationAt() const
{
    if (m_settings.escalateAfterSeconds <= 0 || isQuiet(m_rooms))
        return std::nullopt;
    // The oldest wait not yet escalated decides. Waits since 10000 and 25000 with a limit of 60 s
    // give 70000; once the first is marked, the next is 85000.
    std::optional<qint64> next;
    for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend(); ++it) {
        if (!m_escalated.contains(it.key()))
            next = std::min(next.value_or(it.value()), it.value());
    }
    if (next)
        *next += qint64(m_settings.escalateAfterSeconds) * 1000;
    return next;
}

void AlertPolicy::escalate(Actions &actions, qint64 now)
{
    const std::optional<qint64> due = nextEscalationAt();
    if (!due || now < *due)
        return;
    const qint64 limit = qint64(m_settings.escalateAfterSeconds) * 1000;
    // Every room over the limit is marked in one go, so rooms that are due together cause one
    // alert. With a limit of 60 s at 100000, rooms waiting since 10000 and 35000 are both marked.
    for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend(); ++it) {
        if (now - it.value() >= limit)
            m_escalated.insert(it.key());
    }
    // Even over the agent's own work: the customer has waited too long.
    actions.lift = m_settings.liftWindow;
    // A pause holds back the notice and the sound but not the lift. The rooms are marked by now,
    // so the end of the pause does not escalate them again.
    if (isPaused(now))
        return;
    if (m_settings.notify) {
        actions.notice = Notice::Post;
        actions.urgent = true;
        m_noticeShown = true;
    }
    actions.sound = actions.sound || m_settings.sound;
}

AlertPolicy::Actions AlertPolicy::outageSeen(bool lost, qint64 now)
{
    Actions actions;
    if (!lost) {
        // Forgetting the start makes the next outage last the full 30 s before it is told.
        m_outageSince.reset();
        if (m_outageShown)
            actions.outage = OutageNotice::Withdraw;
        m_outageShown = false;
        return actions;
    }
    if (!m_outageSince)
        m_outageSince = now;
    // During a pause m_outageShown stays false, so an outage that outlasts the pause is still told
    // afterwards.
    if (!m_outageShown && m_settings.notify && !isPaused(now) && now - *m_outageSince >= OutageNoticeAfterMs) {
        actions.outage = OutageNotice::Post;
        m_outageShown = true;
    }
    return actions;
}

std::optional<qint64> AlertPolicy::nextEventAt() const
{
    std::optional<qint64> next;
    const auto consider = [&next](std::optional<qint64> at) {
        if (at)
            next = std::min(next.value_or(*at), *at);
    };
    if (isRepeating())
        consider(m_nextRepeatAt);
    if (m_waitingSince.size() > 0)
        consider(nextEscalationAt());
    if (m_outageSince && !m_outageShown && m_settings.notify)
        consider(*m_outageSince + OutageNoticeAfterMs);
    // A pause until the next login has no end time and so adds nothing here; 0 means no timed
    // pause.
    if (!m_pausedUntilLogin && m_pausedUntil > 0)
        consider(m_pausedUntil);
    return next;
}

AlertPolicy::Actions AlertPolicy::pauseUntil(qint64 until)
{
    m_pausedUntil = until;
    m_pausedUntilLogin = false;
    stopRepeats();
    return withdraw();
}

AlertPolicy::Actions AlertPolicy::pauseUntilNextLogin()
{
    Actions actions = pauseUntil(0);
    // Must follow pauseUntil(), which clears this flag.
    m_pausedUntilLogin = true;
    return actions;
}

AlertPolicy::Actions AlertPolicy::resume(qint64 now)
{
    m_pausedUntil = 0;
    m_pausedUntilLogin = false;
    // Customers still waiting are told of now.
    Actions actions;
    // Tells of the rooms without needing a rise, since roomsShown() kept m_rooms up to date during
    // the pause. The sound plays once; the repeats that the pause stopped do not start again.
    if (m_rooms.count > 0 && !isQuiet(m_rooms)) {
        if (m_settings.notify) {
            actions.notice = Notice::Post;
            m_noticeShown = true;
            tellWait(now);
        }
        actions.sound = m_settings.sound;
    }
    return actions;
}

AlertPolicy::Actions AlertPolicy::roomsShown(const WaitingRooms &rooms, bool windowFocused, qint64 now)
{
    // Comes before the quiet and pause checks, so the notice goes away in those states too. The
    // count falls to 0, which makes the next customer a rise.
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
        // With 2 rooms known, a third that comes while away leaves the count at 2, so 3 is a rise
        // once the agent is back. A fall to 1 is taken over, and then 2 is a rise.
        if (rooms.count < m_rooms.count)
            m_rooms = rooms;
        // Set even when the rest is kept, because nextEscalationAt(), resume() and setSettings()
        // ask isQuiet(m_rooms).
        m_rooms.agentAway = true;
        return actions;
    }
    if (isPaused(now)) {
        // Told of when the pause ends, if they still wait.
        m_rooms = rooms;
        return actions;
    }
    // Only the count matters: if one room leaves and another comes between two snapshots, 2 stays
    // 2 and there is no sound, but a notice on show is updated with the new room.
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
    // Returns early, so an escalation or outage that is due waits for the next tick. No repeat can
    // be pending, as pausing stopped them.
    if (!m_pausedUntilLogin && m_pausedUntil > 0 && now >= m_pausedUntil)
        return resume(now);
    Actions actions;
    if (isRepeating() && now >= m_nextRepeatAt) {
        actions.sound = true;
        --m_repeatsLeft;
        // Counted from now and not from the missed time, so a late tick does not cause a burst:
        // due at 30000 but called at 95000, it sounds once and is next due at 125000.
        m_nextRepeatAt = now + RepeatIntervalMs;
        // The notification tells the wait as it is now.
        if (m_noticeShown && m_rooms.count > 0)
            actions.notice = Notice::Post;
    }
    // After the repeat, so that an escalation falling on the same tick makes the one notice
    // urgent.
    escalate(actions, now);
    if (m_outageSince)
        actions.outage = outageSeen(true, now).outage;
    if (actions.notice == Notice::Post)
        tellWait(now);
    return actions;
}

AlertPolicy::Actions AlertPolicy::setSettings(const AlertSettings &settings)
{
    m_settings = settings;
    if (!m_settings.sound || isQuiet(m_rooms))
        stopRepeats();
    // A lower setting cuts the repeats under way, a higher one adds none: 5 left with a new
    // setting of 2 becomes 2, but 1 left with 10 stays 1.
    m_repeatsLeft = std::min(m_repeatsLeft, m_settings.soundRepeats);
    Actions actions = m_settings.notify ? Actions{} : withdraw();
    actions.stopBlink = !m_settings.blinkTray;
    return actions;
}

AlertPolicy::Actions AlertPolicy::test() const
{
    // Neither a pause nor the agent being away is looked at, and m_noticeShown is untouched
    // because the test notice is separate.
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
