// After the machine resumes from sleep or the network comes back, the
// console looks at once instead of waiting out a back-off that grew while
// the server was away: the real client against the demo web system, with
// logind and NetworkManager played on a private system bus
// (scripts/with-system-bus.sh) by fake-wake-services.py.

#include "clientfixture.h"
#include "demoserver.h"
#include "fakewakeservices.h"
#include "webenginetest.h"

#include "shell/wake/wakesignals.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QNetworkInformation>
#include <QSignalSpy>

namespace {
const QString RoomList = QStringLiteral("quvasyspage/quvaroomlist.asp");
const QString VisitorList = QStringLiteral("quvasyspage/quvainvitation.asp");
}

// logind's PrepareForSleep as this process hears it.
class SleepSignals : public QObject
{
    Q_OBJECT
public:
    QList<bool> heard;
    bool listen()
    {
        return QDBusConnection::systemBus().connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(prepareForSleep(bool)));
    }
public slots:
    void prepareForSleep(bool start) { heard << start; }
};

class TestWakeE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    SleepSignals sleepSignals;
    FakeWakeServices services;
    std::unique_ptr<ClientFixture> client;

    int roomListPolls() { return server.countRequests(RoomList).withSession; }

    // Waits until the client has handled what the call made the service
    // say: logind's signal reached the client's bus connection (this test
    // hears it on the same one, so the client's handler is queued with this
    // one and runs next), or the network's reachability changed for the
    // process (the client's handler runs in the same report).
    bool clientHeard(const FakeWakeServices::Call &call)
    {
        if (call.service == QLatin1String("login1")) {
            const bool start = call.arguments.value(0).toBool();
            if (!waitUntil([&] { return sleepSignals.heard.contains(start); }, 5000))
                return false;
            QCoreApplication::sendPostedEvents();
            return true;
        }
        QNetworkInformation *network = QNetworkInformation::instance();
        const bool online = call.arguments.value(0).toUInt() == FakeWakeServices::NmConnectedGlobal;
        return network && waitUntil([&] {
            return (network->reachability() == QNetworkInformation::Reachability::Online) == online;
        }, 5000);
    }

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
        QVERIFY(sleepSignals.listen());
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
            "String(ConsoleState.pollDelay === LongestPoll && !ConsoleState.listLinks[RoomListPage].request"
            " && !ConsoleState.listLinks[VisitorListPage].request)");
        QVERIFY(waitUntil([&] { return client->script(longestWait) == QLatin1String("true"); }, 60000));
        setListFaults(QStringLiteral("none"));
        server.clearRequests();

        // Going to sleep, or the network going down, is no reason to look:
        // once the client has had the word, it has asked for nothing.
        QSignalSpy looks(client->form->findChild<WakeSignals *>(), &WakeSignals::wokeUp);
        QVERIFY(looks.isValid());
        QVERIFY(services.call(away));
        QVERIFY(clientHeard(away));
        QCOMPARE(looks.count(), 0);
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
