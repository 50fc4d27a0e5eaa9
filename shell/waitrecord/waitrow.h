#pragma once

#include <QList>
#include <QString>

// How a customer's wait for an agent ended.
enum class WaitOutcome {
    Waiting,       // still waiting (or the client ended before it could say)
    Taken,         // an agent took the room
    Gone,          // the room left the list without an agent
    ClientEnded,   // the client ended while the customer waited
    SessionLost,   // the server no longer knew the agent
};

// One customer's wait, as the record keeps it. A room that is taken and
// then waits again is a second wait.
struct WaitRow
{
    QString roomId;           // as the server gave it
    QString visitorAddress;   // as the server gave it
    QString created;          // the room's creation time as the server gave it
    qint64 firstSeenMs = 0;   // when the client first saw it waiting (ms since the epoch)
    qint64 endedMs = 0;       // when it stopped waiting; 0 while it waits or when unknown
    WaitOutcome outcome = WaitOutcome::Waiting;
    // While it waited, at any time:
    bool agentAway = false;     // the console's state was "离开"
    bool screenLocked = false;  // the agent's screen was locked
    bool clientHidden = false;  // the client's window was hidden

    // -1 while it waits or when its end is unknown.
    qint64 lengthMs() const { return endedMs > 0 ? endedMs - firstSeenMs : -1; }
    // Nobody took the room before the wait ended.
    bool untaken() const { return outcome != WaitOutcome::Waiting && outcome != WaitOutcome::Taken; }

    friend bool operator==(const WaitRow &, const WaitRow &) = default;
};

// The names the record file keeps an outcome under, and back; an unknown
// name reads as still waiting.
QString outcomeName(WaitOutcome outcome);
WaitOutcome outcomeFromName(const QString &name);
// What the record window shows for an outcome.
QString outcomeText(WaitOutcome outcome);

// The figures under the record window's table.
struct WaitTotals
{
    int waits = 0;
    int taken = 0;
    int untaken = 0;           // ended without an agent
    qint64 medianMs = -1;      // of the waits that have ended; -1 when none has
    qint64 longestMs = -1;

    friend bool operator==(const WaitTotals &, const WaitTotals &) = default;
};
WaitTotals totalsOf(const QList<WaitRow> &rows);

// The rows as a CSV file a spreadsheet opens as Chinese text: UTF-8 with a
// byte order mark, CRLF lines, every field quoted. Times in local time.
QByteArray waitsCsv(const QList<WaitRow> &rows);
