// The client comes back by itself from faults an agent would otherwise only
// notice when customers complain: the real client window and engine against
// the demo web system.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include "shell/apitary.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <csignal>
#include <sys/types.h>

class TestRecoveryE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    static constexpr int RoomList = 0;

    int roomListPolls() { return server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession; }

    bool consoleLive()
    {
        server.clearRequests();
        return QTest::qWaitFor([&] { return roomListPolls() >= 2; }, 15000);
    }

    bool loggedInWithConsole()
    {
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        return client->logIn(QStringLiteral("demo"), QStringLiteral("demo123"))
            && client->waitFor(QStringLiteral("checkJS"));
    }

    // Ends WB1's renderer the way the engine's own crash address or the
    // system's out-of-memory killer would.
    bool endRenderer(const QString &how)
    {
        QSignalSpy restarted(&client->wb1(), &WebEngineBrowser::pageRestarted);
        QSignalSpy gaveUp(&client->wb1(), &WebEngineBrowser::rendererCrashLoop);
        if (how == QLatin1String("kill")) {
            const qint64 pid = client->wb1().page()->renderProcessPid();
            if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
                return false;
        } else {
            client->wb1().page()->load(QUrl(how));
        }
        return QTest::qWaitFor([&] { return restarted.count() + gaveUp.count() > 0; }, 20000);
    }

private slots:
    void initTestCase() { QVERIFY(server.start()); }

    void init()
    {
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
    }
    void cleanup() { client.reset(); }

    void consoleLiveAfterRendererEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("killed") << "kill";
        QTest::newRow("crashed") << "chrome://crash";
    }
    void consoleLiveAfterRendererEnds()
    {
        QFETCH(QString, how);
        QVERIFY(loggedInWithConsole());
        QVERIFY(endRenderer(how));
        // Injected again: the "fresh" title reached the client from the new renderer.
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QVERIFY(consoleLive());
        QVERIFY(client->wb1().currentAddress().endsWith(QLatin1String("QuvaMain.asp")));
        QVERIFY(client->dialogs.boxes.isEmpty());

        // The menu's reload works on the new page as it did on the first one.
        QVERIFY(client->action("mnuH_setSys")->isEnabled());
        client->script(QStringLiteral("document.getElementById('checkJS').id = 'gone'"));
        client->action("mnuF_fresh")->trigger();
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QVERIFY(consoleLive());
    }

    void settingsPageWrittenAgain()
    {
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        client->run(DomBatch().setValue(QStringLiteral("domain"), QStringLiteral("http://typed")));
        QVERIFY(endRenderer(QStringLiteral("kill")));
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QCOMPARE(client->value(QStringLiteral("webPath")), QStringLiteral("/Quvaserver/"));
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("第一次运行Quva客服:请先设定服务器目录")});
    }

    void sessionLostShowsLoginAndTellsTheAgent()
    {
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123"), true));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        // The agent is in another program.
        QWidget otherProgram;
        otherProgram.show();
        otherProgram.activateWindow();
        QTRY_VERIFY(!client->form->isActiveWindow());

        server.endSessions();
        // Within two cycles: the login page, filled as on start-up, and the agent told.
        const QString told = QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),"
                                            "请重新登录。已打开的聊天窗口不受影响。");
        QVERIFY(client->waitForMessage(told, 15000));
        QVERIFY(client->has(QStringLiteral("admin")));
        QCOMPARE(client->value(QStringLiteral("admin")), QStringLiteral("demo"));
        QCOMPARE(client->value(QStringLiteral("userpassword")), QStringLiteral("demo123"));
        QVERIFY(client->form->isAttentionOn());
        QTest::qWait(1000);
        QVERIFY(client->form->isAttentionOn());
        QCOMPARE(client->dialogs.texts().count(told), 1);

        // Back on the main page, the signal ends and the console runs again.
        client->run(DomBatch().click(QStringLiteral("passcode")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QTRY_VERIFY_WITH_TIMEOUT(!client->form->isAttentionOn(), 5000);
        QVERIFY(consoleLive());
    }

    void trayTipTellsOfTheLostConnection()
    {
        QVERIFY(loggedInWithConsole());
        QSystemTrayIcon *tray = client->form->tray()->trayIcon();
        QCOMPARE(tray->toolTip(), QStringLiteral("Quva在线客服系统"));
        for (const char *page : {"quvasyspage/quvaroomlist.asp", "quvasyspage/quvainvitation.asp"})
            server.setFault(QString::fromLatin1(page), QStringLiteral("reset"));
        QTRY_COMPARE_WITH_TIMEOUT(tray->toolTip(), QStringLiteral("Quva在线客服系统 - 连接中断"), 15000);
        for (const char *page : {"quvasyspage/quvaroomlist.asp", "quvasyspage/quvainvitation.asp"})
            server.setFault(QString::fromLatin1(page), QStringLiteral("none"));
        QTRY_COMPARE_WITH_TIMEOUT(tray->toolTip(), QStringLiteral("Quva在线客服系统"), 15000);
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    void crashLoopStopsAndOffersToTryAgain()
    {
        QVERIFY(loggedInWithConsole());
        for (int i = 1; i < RendererRestartPolicy::LoopEnds; ++i) {
            QVERIFY(endRenderer(QStringLiteral("kill")));
            QVERIFY(client->waitFor(QStringLiteral("checkJS"), 20000));
        }
        QVERIFY(endRenderer(QStringLiteral("kill")));
        QVERIFY(client->waitFor(QStringLiteral("quvaRetry")));
        QVERIFY(client->waitForMessage(QStringLiteral("显示页面的进程反复意外结束,客户端已停止自动重新加载。"
                                                      "请点击页面上的“重新加载页面”或菜单中的“刷 新”再试。")));
        QCOMPARE(client->dialogs.boxes.size(), 1);
        // Nothing polls while the page says it stopped.
        server.clearRequests();
        QTest::qWait(3500);
        QCOMPARE(roomListPolls(), 0);

        client->run(DomBatch().click(QStringLiteral("quvaRetry")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QVERIFY(consoleLive());
        // Trying again counts afresh: the next end is repaired at once.
        QVERIFY(endRenderer(QStringLiteral("kill")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QCOMPARE(client->dialogs.boxes.size(), 1);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestRecoveryE2E)
#include "tst_recovery_e2e.moc"
