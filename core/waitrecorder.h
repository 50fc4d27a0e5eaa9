#pragma once

#include "browser/pages/consolesnapshot.h"
#include "shell/waitrecord/waitrow.h"

#include <QList>

// What the client knows of the agent besides the console's list.
struct ClientPresence
{
    bool away = false;     // the console's state is "离开" (set by the agent or the client)
    bool locked = false;   // the screen is locked
    bool hidden = false;   // the main window is hidden

    friend bool operator==(const ClientPresence &, const ClientPresence &) = default;
};

// Turns the console's end-of-cycle snapshots into the record of customers'
// waits. Every call answers the rows that changed, whole, for the store to
// write in one go; nothing changed, nothing to write. Time is a parameter
// (ms since the epoch) so that sequences can be played in tests.
class WaitRecorder
{
public:
    QList<WaitRow> cycle(const ConsoleSnapshot &snapshot, const ClientPresence &presence, qint64 nowMs);
    // The agent's state changed between cycles (locked, hidden, away).
    QList<WaitRow> presenceChanged(const ClientPresence &presence);
    // The client ends: every wait still open ends with it.
    QList<WaitRow> clientEnded(qint64 nowMs);

    // The waits still open, in the order they began.
    const QList<WaitRow> &open() const { return m_open; }

private:
    QList<WaitRow> endAll(WaitOutcome outcome, qint64 nowMs);
    static bool markPresence(WaitRow &row, const ClientPresence &presence);

    QList<WaitRow> m_open;
};
