// The record of customers' waits, the real client against the demo web
// system: customers wait and are taken, and the record window shows it, the
// CSV export opens as UTF-8 with the rows; a record folder that cannot be
// written and a damaged record file each give one message and a client
// that goes on working.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include "core/clientwaitrecord.h"
#include "core/alertcontroller.h"
#include "core/clientalerts.h"
#include "shell/waitrecord/waitrecordwindow.h"

#include <QLabel>
#include <QProcess>
#include <QStringDecoder>
#include <QTableView>

namespace {

// Changes the demo server's room list step by step and checks that the logged-in client turns the
// changes into rows of its wait record. A new list reaches the client when the console next asks
// for it, so the tests wait until the rows, or the number of requests, show that it has arrived.
// One test follows the rows into the record window and the CSV export; the other takes the same
// path with a record that cannot be used and expects a single message. Each test begins without a
// record folder and with no rooms.
QJsonObject room(const QString &id, const QString &ip, bool waiting)
{
    return {{"id", id}, {"created", "2026-12-21 10:00:" + id}, {"ip", ip}, {"ipNote", "&nbsp"},
            {"askedFor", "_none"}, {"guests", QJsonArray{"g" + id}},
            {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
}

// A folder nobody may write into, root included (whom permissions do not stop).
bool setWritable(const QString &folder, bool writable)
{
    // The immutable flag binds root as well. Where the file system does not know it, chattr fails
    // and the function returns false.
    if (geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"), {writable ? QStringLiteral("-i") : QStringLiteral("+i"), folder}) == 0;
    // The execute right stays in both cases, since without it the files inside could not even be
    // read.
    return QFile::setPermissions(folder, writable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  : QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestWaitRecordE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;
    // The folder a test has locked, or empty. It is noted right after the locking, so cleanup()
    // can unlock it even when a later check fails; a locked folder could not be emptied by the
    // next init().
    QString lockedFolder;

    // Replaces the whole list: a room that is left out counts as closed.
    void setRooms(const QJsonArray &rooms) { server.setState({{"rooms", rooms}, {"visitors", QJsonArray{}}}); }

    QList<WaitRow> today()
    {
        // The range runs from the start of today to the start of tomorrow, so it fits a day of any
        // length.
        const QDate day = QDate::currentDate();
        return client->form->waitRecord().store().waitsBetween(WaitRecordModel::dayStartMs(day),
                                                               WaitRecordModel::dayStartMs(day.addDays(1)));
    }
    static QString describe(const QList<WaitRow> &rows)
    {
        // Gives text such as "12 gone, 11 taken" in the store's own order, so one comparison
        // covers rooms, outcomes and sequence.
        QStringList out;
        for (const WaitRow &row : rows)
            out << row.roomId + QLatin1Char(' ') + outcomeName(row.outcome);
        return out.join(QStringLiteral(", "));
    }
    QStringList recordMessages()
    {
        QStringList found;
        for (const QString &text : client->dialogs.texts()) {
            // Other boxes may be in the list, so only texts that begin like a message about the
            // record are kept.
            if (text.startsWith(QStringLiteral("等待记录")))
                found << text;
        }
        return found;
    }
    // The console ran `cycles` more room-list cycles.
    [[nodiscard]] bool cyclesPass(int cycles)
    {
        // One request more than asked for is awaited, since the client may not have worked through
        // the latest answer yet. With 5 counted and 2 cycles, the wait ends at 8.
        const int before = server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession;
        return waitUntil([&] {
            return server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession >= before + cycles + 1;
        }, 30000);
    }

private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        ClientFixture::clearSettings();
        // Removed before the client is built, so it finds neither rows nor a damaged file from an
        // earlier test.
        QDir(QFileInfo(WaitRecordStore::defaultPath()).absolutePath()).removeRecursively();
        setRooms({});
        client = std::make_unique<ClientFixture>();
    }
    void cleanup()
    {
        // The client goes before the folder is unlocked, so it cannot start writing there between
        // the two steps.
        client.reset();
        // exchange() empties the member while handing over its value, so the next cleanup() does
        // not unlock the folder again.
        if (!lockedFolder.isEmpty())
            setWritable(std::exchange(lockedFolder, QString()), true);
        setRooms({});
    }

    void waitsAreRecordedAndShown()
    {
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        setRooms({room("11", "198.51.100.11", true), room("12", "198.51.100.12", true)});
        // The newest wait comes first: room 12 follows 11 in the server's list and so stands
        // before it here.
        QTRY_COMPARE_WITH_TIMEOUT(describe(today()), QStringLiteral("12 waiting, 11 waiting"), 15000);
        // The same rooms cycle after cycle: nothing more is written.
        const int writes = client->form->waitRecord().writes();
        QVERIFY(cyclesPass(2));
        // The rows would look the same after a needless rewrite, so the number of writes is
        // compared instead.
        QCOMPARE(client->form->waitRecord().writes(), writes);

        // 11 taken, 12 gone; then 11 waits again.
        setRooms({room("11", "198.51.100.11", false)});
        QTRY_COMPARE_WITH_TIMEOUT(describe(today()), QStringLiteral("12 gone, 11 taken"), 15000);
        setRooms({room("11", "198.51.100.11", true)});
        // The third row has to be seen before 11 is taken again. Otherwise both changes could fall
        // between two requests, and the second wait would leave no trace.
        QTRY_COMPARE_WITH_TIMEOUT(today().size(), 3, 15000);
        setRooms({room("11", "198.51.100.11", false)});
        // The second wait of 11 has a row of its own in front, and the first keeps its outcome.
        QTRY_COMPARE_WITH_TIMEOUT(describe(today()), QStringLiteral("11 taken, 12 gone, 11 taken"), 15000);

        client->action("mnuH_waits")->trigger();
        WaitRecordWindow *window = client->form->waitRecordWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // Being a child of the main window, the record window is deleted along with it.
        QCOMPARE(window->parentWidget(), client->form.get());
        WaitRecordModel *model = window->model();
        QCOMPARE(window->table()->model(), model);
        QCOMPARE(model->rowCount(), 3);
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->index(r, WaitRecordModel::Room).data().toString() + QLatin1Char('/')
                    + model->index(r, WaitRecordModel::Visitor).data().toString() + QLatin1Char('/')
                    + model->index(r, WaitRecordModel::Outcome).data().toString() + QLatin1Char('/')
                    + (model->index(r, 0).data(WaitRecordModel::UntakenRole).toBool() ? "untaken" : "-");
        // Only the wait that nobody took carries the untaken mark.
        QCOMPARE(shown, (QStringList{"11/198.51.100.11/已接待/-", "12/198.51.100.12/未接待,房间已关闭/untaken",
                                     "11/198.51.100.11/已接待/-"}));
        // Only the counts are compared; the label may go on after them.
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("totals"))->text().startsWith(
            QStringLiteral("等待 3 次,已接待 2 次,未接待 1 次")));
        // Yesterday had none.
        window->showDay(QDate::currentDate().addDays(-1));
        QCOMPARE(model->rowCount(), 0);
        // Today has to be on show again, or the export would lack the three rows.
        window->showDay(QDate::currentDate());

        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("等待记录.csv"));
        QVERIFY(window->exportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The byte order mark lets spreadsheet programs recognise UTF-8. It is cut off before
        // decoding, so it does not end up in the first heading.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes.mid(3));
        // The decoder replaces bad bytes and goes on, so an error shows only when asked for.
        QVERIFY(!utf8.hasError());
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A heading and three waits; the empty piece after the last line end is skipped.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("\"房间ID\",\"客户IP\",\"创建时间\"")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("\"12\",\"198.51.100.12\",\"2026-12-21 10:00:12\"")));
        // The outcome has a comma in it, and the quotes keep it one field.
        QVERIFY(lines.at(2).contains(QStringLiteral("\"未接待,房间已关闭\"")));
        QVERIFY(recordMessages().isEmpty());
    }

    void unusableRecords_data()
    {
        QTest::addColumn<QString>("kind");
        // Only the start of the text is compared. For the folder with a record that is the
        // beginning common to all record messages, so there the count of one carries the check.
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only folder") << "read-only" << "等待记录无法打开";
        QTest::newRow("read-only folder with a record") << "read-only record" << "等待记录";
        QTest::newRow("damaged file") << "damaged" << "等待记录文件已损坏,已移到 ";
    }
    void unusableRecords()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = WaitRecordStore::defaultPath();
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        if (kind == QLatin1String("damaged")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file exists but holds no record, which is not the same as a missing file. It is
            // closed at the end of the block, before the client starts.
            file.write(QByteArray(8192, 'z'));
        }
        if (kind == QLatin1String("read-only record")) {
            // Makes a good record and lets go of it at the end of the block, before the folder is
            // locked. The client then finds a sound file in a folder it cannot write to.
            WaitRecordStore earlier(path);
            QVERIFY(earlier.open(QDateTime::currentMSecsSinceEpoch()));
        }
        if (kind.startsWith(QLatin1String("read-only"))) {
            QVERIFY(setWritable(folder, false));
            lockedFolder = folder;
        }

        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        // Customers wait and are taken: the client goes on as ever.
        setRooms({room("21", "203.0.113.21", true)});
        // The live room count is used here because two of the rows have no record that could be
        // written.
        QTRY_COMPARE_WITH_TIMEOUT(client->form->alerts().controller().policy().rooms().count, 1, 15000);
        QVERIFY(cyclesPass(2));
        setRooms({room("21", "203.0.113.21", false)});
        QVERIFY(cyclesPass(2));
        setRooms({room("22", "203.0.113.22", true)});
        QVERIFY(cyclesPass(2));

        const QStringList said = recordMessages();
        // The rooms changed three times, yet the trouble is told once and not at each change.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.front().startsWith(message), qPrintable(said.front()));
        QVERIFY(client->has(QStringLiteral("checkJS")));
        if (kind == QLatin1String("damaged")) {
            // The damaged file is kept aside, and the new record works.
            QVERIFY(QFile::exists(client->form->waitRecord().store().movedAsidePath()));
            QTRY_COMPARE_WITH_TIMEOUT(describe(today()), QStringLiteral("22 waiting, 21 taken"), 15000);
        }
        // The record window opens and says why it is empty.
        client->action("mnuH_waits")->trigger();
        QVERIFY(client->form->waitRecordWindow());
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestWaitRecordE2E)
#include "tst_waitrecord_e2e.moc"
