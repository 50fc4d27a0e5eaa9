// The wait record's file: what is written comes back, the file is the
// agent's own, old waits go, and a file that cannot be used leaves a clear
// problem and, when damaged, a new record beside the old one.

#include "shell/waitrecord/waitrecordstore.h"

#include "waituntil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 Day = 24 * 3600 * 1000LL;
constexpr qint64 Now = 1'797'800'000'000LL;   // December 2026

// An end of 0 goes with a wait that is still running. The room also becomes the tail of the
// address, so rows of different rooms differ in both fields.
WaitRow wait(const QString &room, qint64 firstSeen, qint64 ended = 0, WaitOutcome outcome = WaitOutcome::Waiting)
{
    WaitRow row;
    row.roomId = room;
    row.visitorAddress = QStringLiteral("198.51.100.") + room;
    row.created = QStringLiteral("2026-12-21 09:00:00");
    row.firstSeenMs = firstSeen;
    row.endedMs = ended;
    row.outcome = outcome;
    return row;
}

} // namespace

class TestWaitRecordStore : public QObject
{
    Q_OBJECT
private slots:
    void writtenRowsComeBackNewestFirst();
    void aRowWrittenAgainIsUpdated();
    void theFileIsTheAgentsOwn();
    void openingTidiesTheRecord();
    void unusableFiles_data();
    void unusableFiles();
    void aKilledWriterKeepsEveryCommittedWrite();
};

void TestWaitRecordStore::writtenRowsComeBackNewestFirst()
{
    QTemporaryDir dir;
    // The folder "data" does not exist in the fresh temporary folder, so opening has to create it
    // as well as the file.
    WaitRecordStore store(dir.filePath(QStringLiteral("data/waits.sqlite")));
    QVERIFY2(store.open(Now), qPrintable(store.errorText()));
    WaitRow odd = wait(QStringLiteral("7"), Now + 2000, Now + 9000, WaitOutcome::Taken);
    // Quotes, SQL and text outside Latin-1 have to come back unchanged, which holds only if the
    // values reach the database as data and not as part of a statement.
    odd.visitorAddress = QStringLiteral("'); DROP TABLE waits; --");
    odd.created = QStringLiteral("客户 \"早\"");
    odd.agentAway = odd.clientHidden = true;
    const QList<WaitRow> rows{wait(QStringLiteral("5"), Now), odd, wait(QStringLiteral("9"), Now + Day)};
    QVERIFY(store.write(rows));

    // The range takes in its start and leaves out its end: the row at exactly Now is in this one,
    // the row at Now + Day is not and turns up in the next. The odd row was first seen 2000 ms
    // after Now, so it comes first.
    QCOMPARE(store.waitsBetween(Now, Now + Day), (QList<WaitRow>{odd, rows.at(0)}));
    QCOMPARE(store.waitsBetween(Now + Day, Now + 2 * Day), QList<WaitRow>{rows.at(2)});
    // Nothing to write counts as success.
    QVERIFY(store.write({}));
}

void TestWaitRecordStore::aRowWrittenAgainIsUpdated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("waits.sqlite"));
    {
        WaitRecordStore store(path);
        QVERIFY(store.open(Now));
        // Room and first sight together tell waits apart: the same room seen 6000 ms later is a
        // second row. The write of "ended" below repeats both values of the first row, so it
        // updates that one and the count stays at 2.
        QVERIFY(store.write({wait(QStringLiteral("5"), Now), wait(QStringLiteral("5"), Now + 6000)}));
        WaitRow ended = wait(QStringLiteral("5"), Now, Now + 3000, WaitOutcome::Taken);
        ended.screenLocked = true;
        QVERIFY(store.write({ended}));
    }
    // The first store has gone out of scope by now, so this one opens the file as a new run of the
    // program would.
    WaitRecordStore again(path);
    QVERIFY(again.open(Now + 10000));
    const QList<WaitRow> rows = again.waitsBetween(Now, Now + Day);
    QCOMPARE(rows.size(), 2);
    // Newest first puts the wait seen at Now + 6000 at index 0 and the updated one, seen at Now,
    // at index 1.
    QCOMPARE(rows.at(1).outcome, WaitOutcome::Taken);
    QCOMPARE(rows.at(1).lengthMs(), 3000);
    QVERIFY(rows.at(1).screenLocked);
    // The one left waiting ended with the run that wrote it.
    QCOMPARE(rows.at(0).outcome, WaitOutcome::ClientEnded);
    // Reopening happens 4000 ms after this wait was first seen, but that says nothing about when
    // it really ended, so the length is -1 for unknown and not 4000.
    QCOMPARE(rows.at(0).lengthMs(), -1);
}

void TestWaitRecordStore::theFileIsTheAgentsOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("waits.sqlite"));
    WaitRecordStore store(path);
    QVERIFY(store.open(Now));
    QVERIFY(store.write({wait(QStringLiteral("1"), Now)}));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // SQLite keeps the -wal file beside the database while a connection is open and normally
    // removes it when the last one closes, so the store has to stay open during these checks. The
    // log holds the same rows as the database and needs the same permissions.
    for (const QString &file : {path, path + QStringLiteral("-wal")}) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
        // Without this, a file with no permissions at all would pass the check above.
        QVERIFY(QFile::permissions(file).testFlag(QFileDevice::WriteOwner));
    }
}

void TestWaitRecordStore::openingTidiesTheRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("waits.sqlite"));
    {
        WaitRecordStore store(path);
        QVERIFY(store.open(Now - 100 * Day));
        // The two waits lie either side of the age limit, 91 and 89 days before Now. They are
        // written by a store opened as of 100 days before Now, so it is the second opening that
        // finds one of them too old.
        QVERIFY(store.write({wait(QStringLiteral("old"), Now - 91 * Day, Now - 91 * Day + 5000, WaitOutcome::Gone),
                             wait(QStringLiteral("kept"), Now - 89 * Day, Now - 89 * Day + 5000, WaitOutcome::Gone)}));
    }
    WaitRecordStore store(path);
    QVERIFY(store.open(Now));
    const QList<WaitRow> rows = store.waitsBetween(0, Now);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().roomId, QStringLiteral("kept"));
}

void TestWaitRecordStore::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<int>("problem");
    // Whether the store can be used after opening, even though it reports a problem: a damaged
    // file is replaced by a new record, a folder that cannot be made leaves nothing to write to.
    QTest::addColumn<bool>("works");

    QTest::newRow("no database at all") << QByteArray(4096, 'x') << false << int(WaitRecordStore::Problem::Corrupt) << true;
    QByteArray damaged("SQLite format 3");
    // The SQLite header is 15 characters and a zero byte. The zero is appended by itself because
    // the constructor above stops at the end of the C string. With the header right, the damage
    // shows only in what follows it.
    damaged.append('\0');
    damaged.append(QByteArray(8192, '\x7f'));
    QTest::newRow("a damaged database") << damaged << false << int(WaitRecordStore::Problem::Corrupt) << true;
    QTest::newRow("the folder is a file") << QByteArray() << true << int(WaitRecordStore::Problem::CannotOpen) << false;
}

void TestWaitRecordStore::unusableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folderIsAFile);
    QFETCH(int, problem);
    QFETCH(bool, works);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("waits.sqlite"));
    if (folderIsAFile) {
        // A plain file now has the name the folder would need, so neither the folder nor the
        // record in it can be created.
        QFile blocker(dir.filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = dir.filePath(QStringLiteral("data/waits.sqlite"));
    } else {
        // The file object ends with this block, which flushes and closes it before the store opens
        // the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    WaitRecordStore store(path);
    // For a damaged file open returns true and problem() still says Corrupt, so a caller that
    // looks at the result alone would not learn that the old waits are gone from the record.
    QCOMPARE(store.open(Now), works);
    QCOMPARE(int(store.problem()), problem);
    QVERIFY(!store.errorText().isEmpty());
    QCOMPARE(store.isOpen(), works);
    QCOMPARE(store.write({wait(QStringLiteral("1"), Now)}), works);
    // A store that did not open answers with an empty list. In the other rows the one wait written
    // above is the whole record, as nothing is carried over from the damaged file.
    QCOMPARE(store.waitsBetween(0, Now + Day).size(), works ? 1 : 0);
    if (problem == int(WaitRecordStore::Problem::Corrupt)) {
        QFile aside(store.movedAsidePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The old file is kept byte for byte under its new name.
        QCOMPARE(aside.readAll(), content);
    }
}

void TestWaitRecordStore::aKilledWriterKeepsEveryCommittedWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("waits.sqlite"));
    QProcess writer;
    writer.start(QStringLiteral(QUVA_WAIT_RECORD_WRITER_CHILD), {path});
    QVERIFY(writer.waitForStarted());
    // Killed in the middle of its writes, once it has committed a good number.
    int committed = 0;
    // The child prints a number after its write has returned, so the last number read is a lower
    // bound for what is committed. The wait also ends when the child does, so a child that fails
    // early does not use up the 30 seconds; the check for 200 below then fails.
    QVERIFY(waitUntil([&] {
        while (writer.canReadLine())
            committed = writer.readLine().trimmed().toInt();
        return committed >= 200 || writer.state() == QProcess::NotRunning;
    }, 30000));
    writer.kill();
    QVERIFY(writer.waitForFinished());
    // Lines printed between the last look and the kill are still in the pipe. Without them
    // committed would be too low and the upper bound below could fail. A line cut off by the kill
    // has no line end and is not counted.
    while (writer.canReadLine())
        committed = writer.readLine().trimmed().toInt();
    QVERIFY(committed >= 200);

    WaitRecordStore store(path);
    QVERIFY2(store.open(Now), qPrintable(store.errorText()));
    QCOMPARE(store.problem(), WaitRecordStore::Problem::None);
    // The child stamps its waits from the same start as Now, one millisecond apart, so they fall
    // in this range. If the last number read is 250, the file holds 250 waits, or 251 when the
    // kill came between a commit and its line.
    const qsizetype kept = store.waitsBetween(0, Now + Day).size();
    // Every write it said was done is there; at most the one on its way is not.
    QVERIFY2(kept >= committed && kept <= committed + 1,
             qPrintable(QStringLiteral("%1 kept, %2 committed").arg(kept).arg(committed)));
}

// QProcess needs an application object but no display, which is what this main provides.
QTEST_GUILESS_MAIN(TestWaitRecordStore)
#include "tst_waitrecordstore.moc"
