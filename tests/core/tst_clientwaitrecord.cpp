// The wait record as the client keeps it, on a real file: a quiet cycle
// writes nothing, a write that fails (the file made unwritable under the
// running client) is said once and what it held is written once the file
// takes writes again.

#include "core/clientwaitrecord.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Each id also ends the visitor's address, so room "1" is at 192.0.2.1. The created time is the
// same for all rooms, so it cannot tell them apart in a result.
ConsoleSnapshot waiting(const QStringList &ids, const QStringList &taken = {})
{
    ConsoleSnapshot s;
    for (const QString &id : ids)
        s.waiting.append({id, QStringLiteral("2026-12-21 09:00:00"), QStringLiteral("192.0.2.") + id, {}});
    s.takenRooms = taken;
    return s;
}

// Nobody may write it, root included.
bool setImmutable(const QStringList &files, bool on)
{
    for (const QString &file : files) {
        // A file that does not exist is skipped, so the list may name a -wal file that SQLite has
        // not made. execute() waits for chattr and gives its exit code, or a negative number when
        // it cannot be started; both count as failure.
        if (QFile::exists(file) && QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), file}) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestClientWaitRecord : public QObject
{
    Q_OBJECT
private slots:
    void quietCyclesWriteNothing();
    void aFailedWriteIsSaidOnceAndCaughtUp();
};

void TestClientWaitRecord::quietCyclesWriteNothing()
{
    QTemporaryDir dir;
    QStringList told;
    ClientWaitRecord record([&told](const QString &text) { told << text; }, dir.filePath(QStringLiteral("waits.sqlite")));
    qint64 now = 1'797'800'000'000LL;
    // The clock reads `now` by reference, so time stands still until the test moves it.
    record.setClock([&now] { return now; });
    record.start();
    QVERIFY(record.store().isOpen());
    record.snapshot(waiting({}));
    QCOMPARE(record.writes(), 0);
    record.snapshot(waiting({"1"}));
    QCOMPARE(record.writes(), 1);
    // Fifteen seconds pass in five cycles with the same room waiting, and the count stays at 1.
    for (int cycle = 0; cycle < 5; ++cycle) {
        now += 3000;
        record.snapshot(waiting({"1"}));
    }
    QCOMPARE(record.writes(), 1);
    record.setPresence({false, false, true});
    QCOMPARE(record.writes(), 2);
    record.setPresence({false, false, true});
    QCOMPARE(record.writes(), 2);
    record.clientEnded();
    QCOMPARE(record.writes(), 3);
    // After clientEnded() even a new room adds no write.
    record.snapshot(waiting({"2"}));
    QCOMPARE(record.writes(), 3);
    QCOMPARE(told, QStringList());
}

void TestClientWaitRecord::aFailedWriteIsSaidOnceAndCaughtUp()
{
    if (geteuid() != 0)
        QSKIP("makes the file immutable, which takes root");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("waits.sqlite"));
    QStringList told;
    ClientWaitRecord record([&told](const QString &text) { told << text; }, path);
    qint64 now = 1'797'800'000'000LL;
    record.setClock([&now] { return now; });
    record.start();
    record.snapshot(waiting({"1"}));
    // In SQLite's WAL mode new data goes to the -wal file first, so locking the database file
    // alone would not stop a write.
    const QStringList files{path, path + QStringLiteral("-wal")};
    QVERIFY(setImmutable(files, true));

    now += 3000;
    record.snapshot(waiting({"1", "2"}));
    now += 3000;
    record.snapshot(waiting({"2"}, {"1"}));
    // Unlocked before the comparisons: a failing QCOMPARE leaves the function, and the temporary
    // folder could not be removed with immutable files in it.
    QVERIFY(setImmutable(files, false));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.front().startsWith(QStringLiteral("等待记录无法写入")), qPrintable(told.front()));
    QCOMPARE(record.unwritten(), 2);

    now += 3000;
    record.snapshot(waiting({}));
    QCOMPARE(told.size(), 1);
    QCOMPARE(record.unwritten(), 0);
    const QList<WaitRow> rows = record.store().waitsBetween(0, now + 1);
    QCOMPARE(rows.size(), 2);
    // Room 2 came later than room 1 and is expected first.
    QCOMPARE(rows.at(0).roomId, QStringLiteral("2"));
    QCOMPARE(rows.at(0).outcome, WaitOutcome::Gone);
    QCOMPARE(rows.at(1).outcome, WaitOutcome::Taken);
    // Room 1 was first seen at the start and taken two steps later, 2 x 3000 ms. The length
    // follows the test's clock, not the created text.
    QCOMPARE(rows.at(1).lengthMs(), 6000);
}

QTEST_GUILESS_MAIN(TestClientWaitRecord)
#include "tst_clientwaitrecord.moc"
