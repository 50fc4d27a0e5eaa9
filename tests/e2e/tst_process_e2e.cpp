// The client as separate processes: one instance per user session, and the
// system's request to end.

#include "demoserver.h"
#include "waituntil.h"
#include "webenginetest.h"

#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include <QJsonObject>
#include <QProcess>
#include <csignal>

// Runs the built client as a child process and judges it from outside, by its exit, what it writes
// to standard error and the requests the demo server logged. A child gets the test's environment
// as it stands when its Client is constructed, so a test that needs other settings changes
// XDG_CONFIG_HOME first and puts it back right after. The request log carries over from test to
// test, so it is cleared wherever a count must belong to one particular client.
class TestProcessE2E : public QObject
{
    Q_OBJECT

    DemoServer server;

    // A client process in the test's user folders, message boxes answered.
    struct Client
    {
        QProcess process;
        QByteArray errors;
        Client()
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
            // What the client prints by itself.
            env.remove(QStringLiteral("QT_LOGGING_RULES"));
            // Environment and output handler are both in place before start(), as the child copies
            // the environment when it is launched.
            process.setProcessEnvironment(env);
            QObject::connect(&process, &QProcess::readyReadStandardError,
                             [this] { errors += process.readAllStandardError(); });
            // Returns at once. A client that cannot be started shows up later, as a wait that
            // times out.
            process.start(QStringLiteral(QUVA_CLIENT), {});
        }
        // A failed check returns from the test early, so this is also where its clients end.
        // Waiting after the kill keeps a dying client from overlapping the next test's.
        ~Client()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        // Searches the raw UTF-8 bytes of everything received so far: part of a line is enough,
        // and a message once seen stays seen.
        bool dialogShown(const QByteArray &line) const { return errors.contains(line); }
        // Only for a running process: without one processId() is 0, and kill() with 0 signals the
        // test's own process group.
        void signal(int sig) { ::kill(pid_t(process.processId()), sig); }
    };

    // Counts a page whether or not the request carried a session, since the login page is fetched
    // before there is one.
    int requestsFor(const QString &page)
    {
        const auto count = server.countRequests(page);
        return count.withSession + count.without;
    }

    bool waitForLoginPage(int count = 1)
    {
        return waitUntil([&] { return requestsFor(QStringLiteral("login.asp")) >= count; }, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());
    }

    void secondInstanceRefused()
    {
        Client first;
        QVERIFY(waitForLoginPage());
        // The style sheet is the login page's last request: the first client's
        // requests are in before the log is cleared for the second.
        QVERIFY(waitUntil([&] { return requestsFor(QStringLiteral("css/quva.css")) >= 1; }, 20000));
        const QString settingsFile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QuvaKF/settings.json");
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray settingsBefore = settings.readAll();
        settings.close();
        server.clearRequests();

        Client second;
        QVERIFY(second.process.waitForFinished(20000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.dialogShown("QUVA-DIALOG inform/information [Quva在线客服系统] 程序已经运行,禁止打开多个程序"),
                 second.errors.constData());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The refused client must leave the settings byte for byte as they were, besides sending
        // the server nothing.
        QCOMPARE(settings.readAll(), settingsBefore);
        QVERIFY2(server.requests().isEmpty(), QJsonDocument(server.requests()).toJson().constData());
        QCOMPARE(first.process.state(), QProcess::Running);

        // A client that crashed leaves its lock behind; it must not block the next start.
        first.signal(SIGKILL);
        QVERIFY(first.process.waitForFinished(5000));
        Client third;
        // The log was cleared before the second client, which sent nothing, so this request can
        // only be the third client's.
        QVERIFY(waitForLoginPage());
        QVERIFY(!third.dialogShown("程序已经运行"));
    }

    // A start prints nothing but what the agent is told: no engine set-up.
    void startIsQuiet()
    {
        server.clearRequests();
        Client client;
        QVERIFY(waitForLoginPage());
        QVERIFY(waitUntil([&] { return requestsFor(QStringLiteral("css/quva.css")) >= 1; }, 20000));
        QVERIFY2(!client.errors.contains("qt.webenginecontext") && !client.errors.contains("Init Parameters"),
                 client.errors.constData());
    }

    void systemRequestShutsDown_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void systemRequestShutsDown()
    {
        QFETCH(int, sig);
        // An agent with a remembered password, on a login page that logs in
        // as soon as it has been filled.
        DemoServer loggingIn;
        QVERIFY(loggingIn.start({QStringLiteral("--auto-login")}));
        const QString saved = qEnvironmentVariable("XDG_CONFIG_HOME");
        QTemporaryDir config;
        // Set for the test process itself, because both the WriteSetting calls below and the
        // Client constructor take the folder from here.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), loggingIn.domain());
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), loggingIn.folder());
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), QStringLiteral("demo"));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(QStringLiteral("demo123")));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
        Client client;
        qputenv("XDG_CONFIG_HOME", saved.toUtf8());

        const QString agentState = QStringLiteral("quvasyspage/quvasetserveroffonline.asp");
        // The signal waits until the agent is reported online within a session; before that there
        // would be nothing to sign off.
        QVERIFY(waitUntil([&] { return loggingIn.countRequests(agentState, QStringLiteral("1")).withSession == 1; }, 20000));
        client.signal(sig);
        QVERIFY(client.process.waitForFinished(10000));
        // A process killed by the signal's default action would give CrashExit, so this shows that
        // the client handled it and ended by itself.
        QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process.exitCode(), 0);
        const auto stateZero = loggingIn.countRequests(agentState, QStringLiteral("0"));
        // Exactly one offline report, sent while the session still held: one sent after the logout
        // would count under `without`.
        QCOMPARE(stateZero.withSession, 1);
        QCOMPARE(stateZero.without, 0);
        const auto logouts = loggingIn.countRequests(QStringLiteral("quvasyspage/quvalogout.asp"));
        QCOMPARE(logouts.withSession, 1);
        QCOMPARE(logouts.without, 0);
        QVERIFY(!client.dialogShown("QUVA-DIALOG ask"));
    }

    void noAddressNoLogout()
    {
        const QString saved = qEnvironmentVariable("XDG_CONFIG_HOME");
        QTemporaryDir empty;
        qputenv("XDG_CONFIG_HOME", empty.path().toUtf8());
        server.clearRequests();
        Client client;
        qputenv("XDG_CONFIG_HOME", saved.toUtf8());
        // The first-run message shows that the client is up and has found no address before it is
        // told to end.
        QVERIFY(waitUntil([&] { return client.dialogShown("第一次运行Quva客服:请先设定服务器目录"); }, 20000));
        client.signal(SIGTERM);
        QVERIFY(client.process.waitForFinished(10000));
        QCOMPARE(client.process.exitCode(), 0);
        QVERIFY(server.requests().isEmpty());
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestProcessE2E)
#include "tst_process_e2e.moc"
