// The record of customers' waits, played as sequences of the console's
// end-of-cycle snapshots with the time as a parameter: which rows are
// written after each step, and what the record holds at the end.

#include "core/waitrecorder.h"

#include <QMap>
#include <QTest>

namespace {

// One step of a played sequence, with the number of rows it must write. The kind decides what is
// read: a cycle uses the snapshot, the presence and the time, a presence change only the presence,
// a client end only the time.
struct Step
{
    enum Kind { Cycle, Presence, ClientEnd } kind = Cycle;
    qint64 atMs = 0;
    ConsoleSnapshot snapshot;
    ClientPresence presence;
    int writes = 0;   // rows the step hands to the store
};

// Creation time and address are derived from the id, so the same room looks unchanged from one
// cycle to the next.
WaitingRoom room(const QString &id)
{
    return {id, QStringLiteral("2026-12-21 09:00:") + id, QStringLiteral("10.0.0.") + id, {}};
}

// Takes seconds, while the recorder gets milliseconds: cycle(6, ...) is played at 6000.
Step cycle(qint64 atSeconds, const QStringList &waiting, int writes, const QStringList &taken = {},
           ClientPresence presence = {})
{
    Step s;
    s.atMs = atSeconds * 1000;
    for (const QString &id : waiting)
        s.snapshot.waiting.append(room(id));
    s.snapshot.takenRooms = taken;
    s.presence = presence;
    s.writes = writes;
    return s;
}

// The waiting list is empty here, just as when everybody has left. The flag alone tells the two
// apart, and open waits must survive it.
Step lostCycle(qint64 atSeconds, int writes, ClientPresence presence = {})
{
    Step s = cycle(atSeconds, {}, writes, {}, presence);
    s.snapshot.connectionLost = true;
    return s;
}

// Also an empty list, but this flag must close every open wait with an outcome of its own.
Step sessionLost(qint64 atSeconds, int writes)
{
    Step s = cycle(atSeconds, {}, writes);
    s.snapshot.sessionLost = true;
    return s;
}

// Here the console's snapshot reports the absence, not the client's presence; both must end up in
// the same "a" flag.
Step awayCycle(qint64 atSeconds, const QStringList &waiting, int writes)
{
    Step s = cycle(atSeconds, waiting, writes);
    s.snapshot.agentAway = true;
    return s;
}

// The time stays 0 and is never passed on, since presenceChanged takes none.
Step presence(ClientPresence p, int writes)
{
    Step s;
    s.kind = Step::Presence;
    s.presence = p;
    s.writes = writes;
    return s;
}

Step clientEnd(qint64 atSeconds, int writes)
{
    Step s;
    s.kind = Step::ClientEnd;
    s.atMs = atSeconds * 1000;
    s.writes = writes;
    return s;
}

// "room first-ended outcome flags" in seconds; flags are a (away), l
// (locked), h (hidden) or -.
QString describe(const WaitRow &row)
{
    // The letters are added in a fixed order, so a wait that was hidden first and locked later
    // still reads "alh".
    QString flags;
    if (row.agentAway)
        flags += QLatin1Char('a');
    if (row.screenLocked)
        flags += QLatin1Char('l');
    if (row.clientHidden)
        flags += QLatin1Char('h');
    return QStringLiteral("%1 %2-%3 %4 %5")
        .arg(row.roomId)
        .arg(row.firstSeenMs / 1000)
        .arg(row.endedMs / 1000)
        .arg(outcomeName(row.outcome), flags.isEmpty() ? QStringLiteral("-") : flags);
}

// The members stand in the order away, locked, hidden.
constexpr ClientPresence Away{true, false, false};
constexpr ClientPresence Locked{true, true, false};   // the client set "离开" on the lock
constexpr ClientPresence Hidden{false, false, true};

} // namespace

// Makes Step known to Qt's metatypes for the data table's column; the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class TestWaitRecorder : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void rowCarriesTheServersFields();
};

void TestWaitRecorder::sequences_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("record");

    // A row is written when something changes: at 0 the wait opens (1), at 3 it merely goes on
    // (0), at 6 the room is off the list and among the taken ones (1).
    QTest::newRow("waits, then taken")
        << QList<Step>{cycle(0, {"1"}, 1), cycle(3, {"1"}, 0), cycle(6, {}, 1, {"1"})}
        << QStringList{"1 0-6 taken -"};
    QTest::newRow("waits, then the room goes untaken")
        << QList<Step>{cycle(0, {"1"}, 1), cycle(3, {}, 1)}
        << QStringList{"1 0-3 gone -"};
    // At 6 the room is still reported as taken but has no open wait, so nothing is written. Its
    // return at 9 opens a second wait rather than reopening the first.
    QTest::newRow("waits, is taken, waits again: two waits")
        << QList<Step>{cycle(0, {"1"}, 1), cycle(3, {}, 1, {"1"}), cycle(6, {}, 0, {"1"}),
                       cycle(9, {"1"}, 1), cycle(12, {}, 1)}
        << QStringList{"1 0-3 taken -", "1 9-12 gone -"};
    QTest::newRow("two rooms, each ends its own way")
        << QList<Step>{cycle(0, {"1", "2"}, 2), cycle(3, {"2"}, 1, {"1"}), cycle(6, {"2", "3"}, 1),
                       cycle(9, {}, 2, {"3"})}
        << QStringList{"1 0-3 taken -", "2 0-9 gone -", "3 6-9 taken -"};
    QTest::newRow("a room listed twice is one wait")
        << QList<Step>{cycle(0, {"1", "1"}, 1), cycle(3, {"1"}, 0), cycle(6, {}, 1, {"1"})}
        << QStringList{"1 0-6 taken -"};
    QTest::newRow("nobody waits: nothing is written")
        << QList<Step>{cycle(0, {}, 0, {"5"}), cycle(3, {}, 0), lostCycle(6, 0), sessionLost(9, 0), clientEnd(12, 0)}
        << QStringList{};

    // A flag sticks once set: the first absence writes the row, its repetition and the agent's
    // return write nothing, and the ended wait still says "a".
    QTest::newRow("the agent went away while the customer waited")
        << QList<Step>{cycle(0, {"1"}, 1), presence(Away, 1), presence(Away, 0), presence({}, 0),
                       cycle(6, {}, 1, {"1"})}
        << QStringList{"1 0-6 taken a"};
    QTest::newRow("the console said away")
        << QList<Step>{cycle(0, {"1"}, 1), awayCycle(3, {"1"}, 1), awayCycle(6, {"1"}, 0), cycle(9, {}, 1)}
        << QStringList{"1 0-9 gone a"};
    // The second step writes two rows: room 1 gains "a" and "l", and room 2 opens. Room 1 keeps
    // its "h" although the client is no longer hidden; room 2 never saw that, so it ends with
    // "al".
    QTest::newRow("locked and hidden, from the start and later")
        << QList<Step>{cycle(0, {"1"}, 1, {}, Hidden), cycle(3, {"1", "2"}, 2, {}, Locked),
                       cycle(6, {"1", "2"}, 0, {}, Locked), clientEnd(9, 2)}
        << QStringList{"1 0-9 client-ended alh", "2 3-9 client-ended al"};
    QTest::newRow("the presence of an ended wait stays as it was")
        << QList<Step>{cycle(0, {"1"}, 1), cycle(3, {}, 1, {"1"}), presence(Locked, 0)}
        << QStringList{"1 0-3 taken -"};

    // Presence still counts while the connection is lost, hence the one row at 6. The wait ends at
    // 12, when a good list lacks the room, not at 3.
    QTest::newRow("the connection lost: waits stay open on the last list")
        << QList<Step>{cycle(0, {"1"}, 1), lostCycle(3, 0), lostCycle(6, 1, Locked), cycle(9, {"1"}, 0, {}, Locked),
                       cycle(12, {}, 1, {"1"})}
        << QStringList{"1 0-12 taken al"};
    // The second loss finds no open wait and writes nothing. Room 2 then starts afresh at 9
    // instead of continuing its old wait.
    QTest::newRow("the session lost ends every wait")
        << QList<Step>{cycle(0, {"1", "2"}, 2), sessionLost(3, 2), sessionLost(6, 0), cycle(9, {"2"}, 1),
                       clientEnd(12, 1)}
        << QStringList{"1 0-3 session-lost -", "2 0-3 session-lost -", "2 9-12 client-ended -"};
}

void TestWaitRecorder::sequences()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, record);

    WaitRecorder recorder;
    // The record as the store would hold it: each row by its room and start.
    QMap<QPair<QString, qint64>, WaitRow> stored;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        QList<WaitRow> written;
        switch (step.kind) {
        case Step::Cycle: written = recorder.cycle(step.snapshot, step.presence, step.atMs); break;
        case Step::Presence: written = recorder.presenceChanged(step.presence); break;
        case Step::ClientEnd: written = recorder.clientEnded(step.atMs); break;
        }
        // Counting after each step also catches needless rewrites, which the final record would
        // hide because they replace an equal row.
        if (written.size() != step.writes)
            QFAIL(qPrintable(QStringLiteral("step %1 wrote %2 rows, expected %3")
                                 .arg(i).arg(written.size()).arg(step.writes)));
        for (const WaitRow &row : written)
            stored.insert({row.roomId, row.firstSeenMs}, row);
    }
    // The map sorts by room id and then by start, so the expected record lists "1 0-3" before "1
    // 9-12", and both before room 2.
    QStringList described;
    for (const WaitRow &row : std::as_const(stored))
        described.append(describe(row));
    QCOMPARE(described, record);
}

void TestWaitRecorder::rowCarriesTheServersFields()
{
    WaitRecorder recorder;
    ConsoleSnapshot snapshot;
    snapshot.waiting = {{QStringLiteral("207"), QStringLiteral("2026-12-21 08:59:58"), QStringLiteral("192.0.2.7"), {}}};
    const QList<WaitRow> started = recorder.cycle(snapshot, {}, 1000);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.front().roomId, QStringLiteral("207"));
    QCOMPARE(started.front().created, QStringLiteral("2026-12-21 08:59:58"));
    QCOMPARE(started.front().visitorAddress, QStringLiteral("192.0.2.7"));
    // A wait that has not ended has no length yet and reports -1.
    QCOMPARE(started.front().lengthMs(), -1);
    QCOMPARE(started.front().outcome, WaitOutcome::Waiting);

    // An empty snapshot without any flag ends the wait as untaken: 61000 - 1000 gives 60000 ms.
    const QList<WaitRow> ended = recorder.cycle(ConsoleSnapshot{}, {}, 61000);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.front().lengthMs(), 60000);
    QVERIFY(ended.front().untaken());
}

QTEST_GUILESS_MAIN(TestWaitRecorder)
#include "tst_waitrecorder.moc"
