/*
 * Keeps the waits still open in m_open and compares each snapshot with it: a listed room without
 * an open row gets one, and an open row whose room has left the list is closed and dropped.
 * Presence is merged into the rows that stay open. Callers get copies, so a closed row lives on
 * only in the list returned by the call that closed it.
 */
#include "core/waitrecorder.h"

#include <QSet>

// Flags are only ever raised, so a row tells whether the agent was away, locked or hidden at some
// time during the wait, even if only briefly.
bool WaitRecorder::markPresence(WaitRow &row, const ClientPresence &presence)
{
    const WaitRow before = row;
    row.agentAway |= presence.away;
    row.screenLocked |= presence.locked;
    row.clientHidden |= presence.hidden;
    return !(row == before);
}

QList<WaitRow> WaitRecorder::cycle(const ConsoleSnapshot &snapshot, const ClientPresence &presence, qint64 nowMs)
{
    // Tested before connectionLost, so a snapshot with both flags set still closes every open
    // wait.
    if (snapshot.sessionLost)
        return endAll(WaitOutcome::SessionLost, nowMs);

    ClientPresence now = presence;
    now.away |= snapshot.agentAway;
    // While the server cannot be reached the list is the last one it gave:
    // nobody started or stopped waiting that the client could know of.
    if (snapshot.connectionLost)
        return presenceChanged(now);

    // With A and B open, B and C listed and A among the taken rooms, A is closed as Taken, B stays
    // open and C is opened.
    QSet<QString> waitingIds;
    for (const WaitingRoom &room : snapshot.waiting)
        waitingIds.insert(room.id);
    const QSet<QString> taken(snapshot.takenRooms.cbegin(), snapshot.takenRooms.cend());

    QList<WaitRow> changed;
    QSet<QString> openIds;
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (waitingIds.contains(it->roomId)) {
            openIds.insert(it->roomId);
            if (markPresence(*it, now))
                changed.append(*it);
            ++it;
            continue;
        }
        it->endedMs = nowMs;
        it->outcome = taken.contains(it->roomId) ? WaitOutcome::Taken : WaitOutcome::Gone;
        changed.append(*it);
        // erase() answers the next element, so the iterator must not be advanced again here.
        it = m_open.erase(it);
    }
    for (const WaitingRoom &room : snapshot.waiting) {
        if (openIds.contains(room.id))
            continue;
        // A room listed twice is one wait.
        openIds.insert(room.id);
        WaitRow row;
        row.roomId = room.id;
        row.visitorAddress = room.visitorAddress;
        row.created = room.created;
        row.firstSeenMs = nowMs;
        markPresence(row, now);
        m_open.append(row);
        changed.append(row);
    }
    return changed;
}

QList<WaitRow> WaitRecorder::presenceChanged(const ClientPresence &presence)
{
    QList<WaitRow> changed;
    for (WaitRow &row : m_open) {
        if (markPresence(row, presence))
            changed.append(row);
    }
    return changed;
}

QList<WaitRow> WaitRecorder::clientEnded(qint64 nowMs)
{
    return endAll(WaitOutcome::ClientEnded, nowMs);
}

QList<WaitRow> WaitRecorder::endAll(WaitOutcome outcome, qint64 nowMs)
{
    QList<WaitRow> changed;
    for (WaitRow &row : m_open) {
        row.endedMs = nowMs;
        row.outcome = outcome;
        changed.append(row);
    }
    m_open.clear();
    return changed;
}
