// Away on lock and when idle, the real client against the demo web system:
// the screen lock and the idle time come from fake-away-services.py on a
// private system bus and a private session bus, and what counts is the state
// command that reaches the server, sent by the console's own control.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include "core/clientalerts.h"
#include "shell/away/autoaway.h"
#include "shell/away/idlewatch.h"
#include "shell/away/screenlockwatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QProcess>

#ifndef QUVA_FAKE_AWAY_SERVICES
#error "QUVA_FAKE_AWAY_SERVICES must name fake-away-services.py"
#endif

namespace {

// Drives a logged-in client in this process and changes lock or idle values in a separate script
// over D-Bus, then compares what the demo server logged. A case starts the script, calls
// startClient(), which logs in and empties the server's request log, and then lets statesSent()
// grow as the client reacts. A second script collects desktop notifications and runs for the whole
// test, so its log carries over from case to case. Services have to be up before the client
// starts, and the client is torn down before they stop.
const QString StatePage = QStringLiteral("quvasyspage/quvasetserveroffonline.asp");

// The services the script plays, and where each one is reached.
class FakeAwayServices
{
public:
    ~FakeAwayServices() { stop(); }

    // Succeeds only if the script prints "ready" and is still running. Should it exit early, the
    // wait ends at once rather than after ten seconds, and the final state check turns that into
    // false. Only stderr is forwarded, which leaves stdout for reading "ready".
    bool start(const QStringList &services)
    {
        m_services = services;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUVA_FAKE_AWAY_SERVICES), services);
        return m_process.waitForStarted(5000)
            && waitUntil([&] { return m_process.readAll().contains("ready") || m_process.state() == QProcess::NotRunning; },
                         10000)
            && m_process.state() == QProcess::Running;
    }
    void stop()
    {
        // Reached from both cleanup() and the destructor, also in cases that started no service,
        // so a process that isn't running is left alone.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    // Changes the played service's state, for example SetLocked or SetIdle. An error reply, a
    // timeout included, is logged and gives false, so callers wrap it in QVERIFY.
    bool call(const QString &service, const QString &method, const QVariantList &arguments = {})
    {
        const QDBusMessage reply = send(service, method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << "fake away services:" << method << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    // The names of the methods the script has been asked for, repeats included, which is why a
    // case can both look for a method and count it.
    QStringList calls(const QString &service)
    {
        return send(service, QStringLiteral("Calls"), {}).arguments().value(0).toStringList();
    }

private:
    // Picks bus, name and path from the short service name used in the test rows. Only "logind" is
    // on the system bus; a name that matches none of the three comparisons, such as "mutter", ends
    // at the idle monitor. The call blocks without running the event loop, so the client, living
    // in this thread, handles nothing until the reply is in.
    QDBusMessage send(const QString &service, const QString &method, const QVariantList &arguments)
    {
        struct Where { QString name, path; bool system; };
        const Where where = service == QLatin1String("logind")
            ? Where{QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/_31"), true}
            : service == QLatin1String("freedesktop")
            ? Where{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"), false}
            : service == QLatin1String("gnome")
            ? Where{QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), false}
            : Where{QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), false};
        QDBusMessage message = QDBusMessage::createMethodCall(where.name, where.path, QStringLiteral("org.quva.test.Away"), method);
        message.setArguments(arguments);
        return (where.system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus()).call(message, QDBus::Block, 5000);
    }

    QStringList m_services;
    QProcess m_process;
};

// The page's alert boxes, kept: the client's clicks must never bring one.
class PageBoxes : public ScriptDialogs
{
public:
    QStringList texts;
    void alert(const QString &text) override { texts << text; }
    bool confirm(const QString &text) override
    {
        // Kept like an alert and answered with "no", so a question from the page can't hold up the
        // test but still shows in texts.
        texts << text;
        return false;
    }
};

} // namespace

class TestAwayE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    FakeAwayServices services;
    // Made anew in init() and dropped in cleanup(). It holds the address of pageBoxes, which is
    // declared later and so destroyed earlier; the reset in cleanup() is what keeps that order
    // harmless.
    std::unique_ptr<ClientFixture> client;
    PageBoxes pageBoxes;
    QProcess notifications;

    // "summary urgency" of every notification shown so far.
    QStringList notices()
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.quva.test.Notifications"), QStringLiteral("Calls"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        QStringList shown;
        // The reply carries the whole log as JSON text in one string. Text that doesn't parse
        // gives an empty array, hence an empty list and not an error.
        for (const QJsonValue &value : QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array()) {
            const QJsonObject notice = value.toObject();
            if (notice[QStringLiteral("method")] == QLatin1String("Notify"))
                shown << notice[QStringLiteral("summary")].toString() + QLatin1Char(' ')
                        + QString::number(notice[QStringLiteral("hints")][QStringLiteral("urgency")].toInt());
        }
        return shown;
    }

    // The states the server was sent, in order ("1" on line, "2" away, "4"
    // full); the "0" of a page that unloads (the previous case's client, late) left out.
    QStringList statesSent()
    {
        QStringList states;
        for (const QJsonValue &value : server.requests()) {
            const QJsonObject request = value.toObject();
            const QString state = request[QStringLiteral("params")][QStringLiteral("sta")].toString();
            // Both conditions are needed: the log holds requests for other pages too, and these
            // have an empty state that would otherwise be listed.
            if (request.value(QStringLiteral("page")).toString() == StatePage && state != QLatin1String("0"))
                states << state;
        }
        return states;
    }
    // Every read and click the client asked of the page before this has run.
    void pageCaughtUp()
    {
        // Used before checking that something did not happen. A failing QVERIFY here marks the
        // case as failed but returns only from this helper, so the caller still runs on.
        for (int i = 0; i < 3; ++i)
            QVERIFY(client->run(DomBatch()).ok());
    }
    [[nodiscard]] bool startClient()
    {
        // pageBoxes outlives the client, so texts from the case before would otherwise be counted
        // against this one.
        pageBoxes.texts.clear();
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        client->wb1().setScriptDialogs(&pageBoxes);
        if (!client->logIn(QStringLiteral("demo"), QStringLiteral("demo123")) || !client->waitFor(QStringLiteral("checkJS")))
            return false;
        // The console's own first command ("on line") is in before the log starts again.
        if (!waitUntil([&] { return statesSent().contains(QStringLiteral("1")); }, 15000))
            return false;
        // Drops the "1" of the login, so a case that goes away and comes back sees "2,1" and not
        // "1,2,1".
        server.clearRequests();
        // Once the watch has asked, source() can be compared directly, without retrying, and an
        // empty source means that no service was found.
        return waitUntil([&] { return client->form->screenLock().hasAsked(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::systemBus().isConnected(), "no system bus: run under scripts/with-system-bus.sh");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under scripts/with-keyring.sh");
        QVERIFY(server.start());
        notifications.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        notifications.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUVA_FAKE_NOTIFICATIONS)});
        // Waits for output as well as for the process itself: a started interpreter may not have
        // its service on the bus yet.
        QVERIFY(notifications.waitForStarted(5000) && notifications.waitForReadyRead(10000));
        QCOMPARE(notifications.readLine().trimmed(), QByteArray("ready"));
    }
    void cleanupTestCase()
    {
        notifications.terminate();
        notifications.waitForFinished(5000);
    }
    void init()
    {
        // Cleared before the fixture is built, so that awayWhenIdle() really meets the default
        // settings in its second row too.
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
    }
    void cleanup()
    {
        // The client goes first, so it doesn't see its service vanish while still running.
        client.reset();
        services.stop();
    }

    void lockSetsAwayAndUnlockPutsItBack_data()
    {
        // "service" is the short name send() understands, "source" what the client must report as
        // the service it found. For logind the two are the same.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("source");
        QTest::newRow("logind") << "logind" << "logind";
        QTest::newRow("freedesktop screen saver") << "freedesktop" << "org.freedesktop.ScreenSaver";
        QTest::newRow("GNOME screen saver") << "gnome" << "org.gnome.ScreenSaver";
    }
    void lockSetsAwayAndUnlockPutsItBack()
    {
        QFETCH(QString, service);
        QFETCH(QString, source);
        QVERIFY(services.start({service}));
        QVERIFY(startClient());
        QCOMPARE(client->form->screenLock().source(), source);
        // Told at normal urgency (1).
        const QString awayNotice = QStringLiteral("已自动设为离开(屏幕锁定) 1");
        const QString backNotice = QStringLiteral("已恢复为上线 1");
        // Earlier rows have left their notices in the log, so only the increase counts: if one
        // away notice is there already, this row waits for two.
        const qsizetype awayNotices = notices().count(awayNotice), backNotices = notices().count(backNotice);

        QVERIFY(services.call(service, QStringLiteral("SetLocked"), {true}));
        QTRY_COMPARE_WITH_TIMEOUT(statesSent().join(u','), QStringLiteral("2"), 15000);
        // The state the server itself holds for the agent, checked apart from the request that was
        // logged.
        QCOMPARE(server.agent().value(QStringLiteral("state")).toInt(), 2);
        QVERIFY(client->form->autoAway().clientSetAway());
        // The page is the agent's own "离开".
        QCOMPARE(client->run(DomBatch().text(QStringLiteral("Sta"))).text(0), QStringLiteral("离开"));
        QTRY_COMPARE_WITH_TIMEOUT(notices().count(awayNotice), awayNotices + 1, 15000);

        QVERIFY(services.call(service, QStringLiteral("SetLocked"), {false}));
        // The whole list is compared, so an away command sent twice ("2", "2", "1") would fail
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(statesSent(), (QStringList{"2", "1"}), 15000);
        QCOMPARE(client->run(DomBatch().text(QStringLiteral("Sta"))).text(0), QStringLiteral("在线"));
        // The mark that the client set the state itself is gone once the old state is back.
        QVERIFY(!client->form->autoAway().clientSetAway());
        QTRY_COMPARE_WITH_TIMEOUT(notices().count(backNotice), backNotices + 1, 15000);
        QVERIFY(client->dialogs.texts().isEmpty());
        QCOMPARE(pageBoxes.texts, QStringList());
    }

    void aStateTheAgentChoseWhileLockedStays()
    {
        QVERIFY(services.start({QStringLiteral("logind")}));
        QVERIFY(startClient());
        QVERIFY(services.call(QStringLiteral("logind"), QStringLiteral("SetLocked"), {true}));
        QTRY_COMPARE_WITH_TIMEOUT(statesSent().join(u','), QStringLiteral("2"), 15000);

        // The agent chooses "满员" himself (as through the lock screen's
        // remote desktop, say); the menu's fade from the client's click has ended.
        QVERIFY(waitUntil([&] { return client->script(QStringLiteral("String(aa === 0 && bb === 100 && !Dtimer)")) == "true"; }, 5000));
        QVERIFY(client->run(DomBatch().clickText(QStringLiteral("sta_menu"), QStringLiteral("满员"))).ok());
        QTRY_COMPARE_WITH_TIMEOUT(statesSent(), (QStringList{"2", "4"}), 15000);

        QVERIFY(services.call(QStringLiteral("logind"), QStringLiteral("SetLocked"), {false}));
        // Waits until the client has noticed the unlock. Without this the comparison below could
        // pass simply because the signal had not arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(!client->form->screenLock().isLocked(), 15000);
        pageCaughtUp();
        QCOMPARE(statesSent(), (QStringList{"2", "4"}));
        QCOMPARE(client->run(DomBatch().text(QStringLiteral("Sta"))).text(0), QStringLiteral("满员"));
    }

    void noServiceLeavesTheClientAsItWas()
    {
        QVERIFY(startClient());
        QVERIFY(client->form->screenLock().source().isEmpty());
        QVERIFY(!client->form->screenLock().isLocked());
        // The console goes on: its cycles reach the server, and no state was sent.
        QVERIFY(waitUntil([&] { return server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession >= 2; }, 15000));
        // Two room list cycles have passed by now, which gave an unwanted state command time to
        // show up.
        QCOMPARE(statesSent(), QStringList());
        QVERIFY(client->dialogs.texts().isEmpty());
    }

    void awayWhenIdle_data()
    {
        // "method" is the idle time query the script is expected to log for that service.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("method");
        QTest::newRow("Mutter") << "mutter" << "org.gnome.Mutter.IdleMonitor" << "GetIdletime";
        QTest::newRow("freedesktop screen saver") << "freedesktop" << "org.freedesktop.ScreenSaver" << "GetSessionIdleTime";
    }
    void awayWhenIdle()
    {
        QFETCH(QString, service);
        QFETCH(QString, source);
        QFETCH(QString, method);
        QVERIFY(services.start({service}));
        QVERIFY(startClient());
        // Off by default: the desktop is not even asked.
        QVERIFY(!client->form->alerts().settings().awayWhenIdle);
        QVERIFY(!services.calls(service).contains(method));

        // Works on a copy of the current settings, so only the two idle fields change and the
        // others are applied as they were.
        AlertSettings chosen = client->form->alerts().settings();
        chosen.awayWhenIdle = true;
        chosen.idleMinutes = 1;
        client->form->alerts().apply(chosen);
        QTRY_COMPARE_WITH_TIMEOUT(client->form->idleWatch().source(), source, 15000);
        QVERIFY(services.calls(service).contains(method));

        // One minute is 60000 ms, so 61000 is just over the limit and the 40 further down is far
        // below it. The cast makes the value a 64-bit unsigned integer on the bus; a plain int
        // would go out as another D-Bus type.
        QVERIFY(services.call(service, QStringLiteral("SetIdle"), {qulonglong(61000)}));
        client->form->idleWatch().poll();
        QTRY_COMPARE_WITH_TIMEOUT(statesSent().join(u','), QStringLiteral("2"), 15000);

        QVERIFY(services.call(service, QStringLiteral("SetIdle"), {qulonglong(40)}));
        client->form->idleWatch().poll();
        QTRY_COMPARE_WITH_TIMEOUT(statesSent(), (QStringList{"2", "1"}), 15000);

        // Switched off: no more questions to the desktop.
        chosen.awayWhenIdle = false;
        client->form->alerts().apply(chosen);
        // Counted after the switch-off, since the polls before it have already added to the log.
        // The direct poll() that follows must leave this number unchanged.
        const qsizetype asked = services.calls(service).count(method);
        client->form->idleWatch().poll();
        pageCaughtUp();
        QCOMPARE(services.calls(service).count(method), asked);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestAwayE2E)
#include "tst_away_e2e.moc"
