// After the machine resumes from sleep or the network comes back, the
// console looks at once instead of waiting out a back-off that grew while
// the server was away: the real client against the demo web system, with
// logind and NetworkManager played on a private system bus
// (scripts/with-system-bus.sh) by fake-wake-services.py.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

namespace {

const QString RoomList = QStringLiteral("quvasyspage/quvaroomlist.asp");
const QString VisitorList = QStringLiteral("quvasyspage/quvainvitation.asp");

// NetworkManager's State and Connectivity values.
constexpr uint NmDisconnected = 20;
constexpr uint NmConnectedGlobal = 70;
constexpr uint NmConnectivityNone = 1;
constexpr uint NmConnectivityFull = 4;

// The fake services' process and their control calls; each call returns
// once its signal is on the bus.
class FakeWakeServices
{
public:
    ~FakeWakeServices()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUVA_FAKE_WAKE_SERVICES), QStringList());
        return m_process.waitForStarted(5000)
            && QTest::qWaitFor([&] { return m_process.readAll().contains("ready"); }, 10000);
    }

    // What the test does to the machine, as the services tell it.
    struct Call
    {
        QString service;
        QString method;
        QVariantList arguments;
    };

    bool call(const Call &c)
    {
        const QString path = c.service == QLatin1String("login1") ? QStringLiteral("/org/freedesktop/login1")
                                                                   : QStringLiteral("/org/freedesktop/NetworkManager");
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.") + c.service, path,
                                                              QStringLiteral("org.quva.test.Wake"), c.method);
        message.setArguments(c.arguments);
        const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << "fake wake services:" << c.method << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QProcess m_process;
};

} // namespace

Q_DECLARE_METATYPE(FakeWakeServices::Call)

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
        QTest::newRow("resumed from sleep")
            << FakeWakeServices::Call{"login1", "SendPrepareForSleep", {true}}
            << FakeWakeServices::Call{"login1", "SendPrepareForSleep", {false}};
        QTest::newRow("network back")
            << FakeWakeServices::Call{"NetworkManager", "SetNetwork", {NmDisconnected, NmConnectivityNone}}
            << FakeWakeServices::Call{"NetworkManager", "SetNetwork", {NmConnectedGlobal, NmConnectivityFull}};
    }
    void wakeRunsACycleAtOnce()
    {
        QFETCH(FakeWakeServices::Call, away);
        QFETCH(FakeWakeServices::Call, back);
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));

        // The server stays away until the console waits the longest between
        // cycles, and the last cycle's requests have ended (with any repeat
        // the engine sends on a connection dropped under it).
        setListFaults(QStringLiteral("reset"));
        const QString longestWait = QStringLiteral(
            "String(PollDelay === LongestPoll && !ListLinks[RoomListPage].request"
            " && !ListLinks[VisitorListPage].request)");
        QVERIFY(QTest::qWaitFor([&] { return client->script(longestWait) == QLatin1String("true"); }, 60000));
        setListFaults(QStringLiteral("none"));
        server.clearRequests();

        // Going to sleep, or the network going down, is no reason to look.
        QVERIFY(services.call(away));
        QTest::qWait(1500);
        QCOMPARE(roomListPolls(), 0);

        QElapsedTimer sinceBack;
        sinceBack.start();
        QVERIFY(services.call(back));
        QVERIFY(QTest::qWaitFor([&] { return roomListPolls() > 0; }, 15000));
        // The back-off had more than 12 s to run.
        QVERIFY2(sinceBack.elapsed() < 5000, qPrintable(QString::number(sinceBack.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(client->script(QStringLiteral("String(!document.getElementById('quvaConnection'))"))
                                     == "true", 5000);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestWakeE2E)
#include "tst_wake_e2e.moc"
