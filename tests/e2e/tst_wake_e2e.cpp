// After the machine resumes from sleep or the network comes back, the
// console looks at once instead of waiting out a back-off that grew while
// the server was away: the real client against the demo web system, with
// logind and NetworkManager played on a private system bus
// (scripts/with-system-bus.sh) by fake-wake-services.py.

#include "clientfixture.h"
#include "demoserver.h"
#include "fakewakeservices.h"
#include "webenginetest.h"

#include <QDBusConnection>
#include <QElapsedTimer>

namespace {
const QString RoomList = QStringLiteral("quvasyspage/quvaroomlist.asp");
const QString VisitorList = QStringLiteral("quvasyspage/quvainvitation.asp");
}

class TestWakeE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    FakeWakeServices services;
    std::unique_ptr<ClientFixture> client;

    int roomListPolls() { return server.countRequests(RoomList).withSession; }

    void setListFaults(const QString &kind)
    {
        for (const QString &page : {RoomList, VisitorList})
            server.setFault(page, kind);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::systemBus().isConnected(), "no system bus: run under scripts/with-system-bus.sh");
        // Before any client loads its network backend: it picks NetworkManager
        // only when that answers on the bus.
        QVERIFY(services.start());
        QVERIFY(server.start());
    }

    void init()
    {
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
    }
    void cleanup()
    {
        client.reset();
        setListFaults(QStringLiteral("none"));
    }

    void wakeRunsACycleAtOnce_data()
    {
        QTest::addColumn<FakeWakeServices::Call>("away");
        QTest::addColumn<FakeWakeServices::Call>("back");
        QTest::newRow("resumed from sleep") << FakeWakeServices::sleep() << FakeWakeServices::resume();
        QTest::newRow("network back") << FakeWakeServices::networkDown() << FakeWakeServices::networkUp();
    }
    void wakeRunsACycleAtOnce()
    {
        QFETCH(FakeWakeServices::Call, away);
        QFETCH(FakeWakeServices::Call, back);
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));

        // The server stays away until the console waits the longest between
        // cycles, and the last cycle's requests have ended (with any repeat
        // the engine sends on a connection dropped under it).
        setListFaults(QStringLiteral("reset"));
        const QString longestWait = QStringLiteral(
            "String(PollDelay === LongestPoll && !ListLinks[RoomListPage].request"
            " && !ListLinks[VisitorListPage].request)");
        QVERIFY(waitUntil([&] { return client->script(longestWait) == QLatin1String("true"); }, 60000));
        setListFaults(QStringLiteral("none"));
        server.clearRequests();

        // Going to sleep, or the network going down, is no reason to look.
        QVERIFY(services.call(away));
        QTest::qWait(1500);
        QCOMPARE(roomListPolls(), 0);

        QElapsedTimer sinceBack;
        sinceBack.start();
        QVERIFY(services.call(back));
        QVERIFY(waitUntil([&] { return roomListPolls() > 0; }, 15000));
        // The back-off had more than 12 s to run.
        QVERIFY2(sinceBack.elapsed() < 5000, qPrintable(QString::number(sinceBack.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(client->script(QStringLiteral("String(!document.getElementById('quvaConnection'))"))
                                     == "true", 5000);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestWakeE2E)
#include "tst_wake_e2e.moc"
