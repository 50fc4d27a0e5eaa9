// The client comes back by itself from faults an agent would otherwise only
// notice when customers complain: the real client window and engine against
// the demo web system.

#include "clientfixture.h"
#include "demoserver.h"
#include "menurefresh.h"
#include "webenginetest.h"

#include "shell/apitary.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

class TestRecoveryE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    static constexpr int RoomList = 0;

    static constexpr int PollMs = 3000;
    static constexpr int LongestPollMs = 15000;

    int roomListPolls() { return server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession; }

    // Server times (ms) of the room list's cycles that reached `on` with the
    // agent's session. The engine sends a request again at once when a
    // kept-alive connection is dropped under it: one attempt.
    static QList<double> roomListCycles(DemoServer &on)
    {
        QList<double> found;
        for (const QJsonValue &v : on.requests()) {
            const QJsonObject r = v.toObject();
            if (r.value(QStringLiteral("page")).toString() != QLatin1String("quvasyspage/quvaroomlist.asp")
                || r.value(QStringLiteral("agent")).toString().isEmpty())
                continue;
            const double at = r.value(QStringLiteral("time_ms")).toDouble();
            if (found.isEmpty() || at - found.last() > 500)
                found << at;
        }
        return found;
    }

    static QJsonObject listsWithRoom(int id)
    {
        return QJsonObject{
            {"rooms", QJsonArray{QJsonObject{{"id", QString::number(id)}, {"created", "2026-12-20 10:11:12"},
                                             {"ip", "1.2.3.4"}, {"guests", QJsonArray{"g1"}},
                                             {"agents", QJsonArray{"1001"}}}}},
            {"visitors", QJsonArray{QJsonObject{{"ip", "5.6.7.8"}, {"label", "访客"}, {"page", "/"}}}}};
    }

    // What the agent reads above the lists, and whether a list's rows are
    // drawn faded (by what the page computes, not by a class name).
    QString connectionNotice()
    {
        return client->script(QStringLiteral(
            "(function(){var n=document.getElementById('quvaConnection');return n ? n.innerText : '';})()"));
    }
    bool listFaded(const QString &id)
    {
        return client->script(QStringLiteral(
            "(function(){var e=document.getElementById('%1'); return e ? String(Number(getComputedStyle(e).opacity) < 1"
            " && getComputedStyle(e).filter.indexOf('grayscale') >= 0) : 'none';})()").arg(id)) == QLatin1String("true");
    }
    bool listShows(const QString &id, const QString &text)
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        return client->script(QStringLiteral(
            "(function(){var e=document.getElementById('%1'); return String(!!e && e.textContent.indexOf(%2[0]) >= 0);})()")
                                  .arg(id, json)) == QLatin1String("true");
    }

    bool consoleLive()
    {
        server.clearRequests();
        return waitUntil([&] { return roomListPolls() >= 2; }, 15000);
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
        return waitUntil([&] { return restarted.count() + gaveUp.count() > 0; }, 20000);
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
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        QVERIFY(endRenderer(how));
        // Injected again: the "fresh" title reached the client from the new renderer.
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QVERIFY(consoleLive());
        QVERIFY(client->wb1().currentAddress().endsWith(QLatin1String("QuvaMain.asp")));
        QVERIFY(client->dialogs.boxes.isEmpty());

        // The menu's reload works on the new page as it did on the first one.
        QVERIFY(client->action("mnuH_setSys")->isEnabled());
        checkMenuRefreshReloadsAndInjectsTheConsole(*client, server);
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
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.rememberPassword = true}));
        ClientFixture::focusAnotherProgram();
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
        // The login page's own title has reached the client, and the reads
        // the client asked of the page before three of ours have all been
        // answered: nothing is left that could end the signal or tell again.
        QVERIFY(waitUntil([&] { return client->wb1().page()->title() == QStringLiteral("Quva在线客服 - 登录"); },
                          5000));
        for (int read = 0; read < 3; ++read)
            QVERIFY(client->run(DomBatch()).ok());
        QVERIFY(client->form->isAttentionOn());
        QCOMPARE(client->dialogs.texts().count(told), 1);

        // Back on the main page, the signal ends and the console runs again.
        client->run(DomBatch().click(QStringLiteral("passcode")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QTRY_VERIFY_WITH_TIMEOUT(!client->form->isAttentionOn(), 5000);
        QVERIFY(consoleLive());

        // Lost again after the new login: handed over and told again.
        ClientFixture::focusAnotherProgram();
        QTRY_VERIFY(!client->form->isActiveWindow());
        server.endSessions();
        QVERIFY(waitUntil([&] { return client->dialogs.texts().count(told) == 2; }, 15000));
        QVERIFY(client->has(QStringLiteral("admin")));
        QVERIFY(client->form->isAttentionOn());
    }

    // Away, the console does not poll, so the server's loss of the session
    // shows first where the agent clicks: a frame of the console sent to the
    // login page. The hand-over is the same as when the console finds it.
    void sessionLostWhileAwayHandedOverOnTheFirstClick()
    {
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.rememberPassword = true}));
        server.clearRequests();
        client->script(QStringLiteral("off_line()"));
        QTRY_VERIFY_WITH_TIMEOUT(server.countRequests(QStringLiteral("quvasyspage/quvasetserveroffonline.asp")).withSession > 0,
                                 10000);
        server.endSessions();

        QVERIFY(client->clickWithMouse(QStringLiteral("#B2")));  // 访问记录
        const QString told = QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),"
                                            "请重新登录。已打开的聊天窗口不受影响。");
        QVERIFY(client->waitForMessage(told, 15000));
        const QString notLoginPage = QStringLiteral("无没连接到登录页,请重新设置您的基本信息");
        QVERIFY(!client->dialogs.texts().contains(notLoginPage));
        QCOMPARE(client->dialogs.texts().count(told), 1);
        QVERIFY(QUrl(client->wb1().currentAddress()).path().endsWith(QLatin1String("/Login.asp"), Qt::CaseInsensitive));
        QCOMPARE(client->value(QStringLiteral("admin")), QStringLiteral("demo"));
        QCOMPARE(client->value(QStringLiteral("userpassword")), QStringLiteral("demo123"));
        QVERIFY(!client->has(QStringLiteral("webPath")));

        // And the agent is back at work with one click.
        client->run(DomBatch().click(QStringLiteral("passcode")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QCOMPARE(client->dialogs.texts().count(told), 1);
        QVERIFY(!client->dialogs.texts().contains(notLoginPage));
    }

    // The same while away, when the first click opens a chat room: the
    // server sends that window to its login page, where no login can be made.
    void sessionLostWhileAwayHandedOverFromAChatWindow()
    {
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.rememberPassword = true}));
        server.clearRequests();
        client->script(QStringLiteral("off_line()"));
        QTRY_VERIFY_WITH_TIMEOUT(server.countRequests(QStringLiteral("quvasyspage/quvasetserveroffonline.asp")).withSession > 0,
                                 10000);
        server.endSessions();

        auto chatWindows = [] {
            int open = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                open += qobject_cast<QWebEngineView *>(w) && w->isVisible();
            return open;
        };
        QVERIFY(client->openWindowWithMouse(QStringLiteral("QuvaServer.asp?roomid=2001&kfid=1001"),
                                            QStringLiteral("width=500,height=400")));
        const QString told = QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),"
                                            "请重新登录。已打开的聊天窗口不受影响。");
        QVERIFY(client->waitForMessage(told, 15000));
        QCOMPARE(client->dialogs.texts().count(told), 1);
        QVERIFY(!client->dialogs.texts().contains(QStringLiteral("无没连接到登录页,请重新设置您的基本信息")));
        QCOMPARE(client->value(QStringLiteral("userpassword")), QStringLiteral("demo123"));
        // The window with the login page in it has gone.
        QTRY_COMPARE_WITH_TIMEOUT(chatWindows(), 0, 10000);
    }

    void trayTipTellsOfTheLostConnection()
    {
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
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

    // The server is stopped for 20 s and started again on its port. A server
    // that keeps its sessions in a store still knows the agent; one that kept
    // them in its process has lost them, as after any restart.
    void serverStoppedAndStartedAgain_data()
    {
        QTest::addColumn<bool>("sessionsKept");
        QTest::newRow("sessions kept in a store") << true;
        QTest::newRow("sessions lost with the process") << false;
    }
    void serverStoppedAndStartedAgain()
    {
        QFETCH(bool, sessionsKept);
        QTemporaryDir store;
        const QStringList args = sessionsKept
            ? QStringList{QStringLiteral("--sessions"), store.filePath(QStringLiteral("sessions.json"))}
            : QStringList{};
        DemoServer stopping;
        QVERIFY(stopping.start(args));
        stopping.setState(listsWithRoom(9001));
        QVERIFY(client->startLoggedIn(stopping.domain(), stopping.folder(), {.rememberPassword = true}));
        QTRY_VERIFY_WITH_TIMEOUT(listShows(QStringLiteral("online"), QStringLiteral("9001")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(listShows(QStringLiteral("invite"), QStringLiteral("5.6.7.8")), 10000);
        QSystemTrayIcon *tray = client->form->tray()->trayIcon();
        // Remembering the password without a keyring has its own message.
        const QStringList told = client->dialogs.texts();

        QElapsedTimer away;
        stopping.stop();
        away.start();
        // Within two cycles the agent reads that the lists are old, and the
        // rows stay there to read.
        QTRY_VERIFY_WITH_TIMEOUT(!connectionNotice().isEmpty(), 2 * PollMs + 3000);
        QVERIFY2(connectionNotice().startsWith(QStringLiteral("与服务器的连接中断，正在重试…（最后一次收到答复：")),
                 qPrintable(connectionNotice()));
        for (const QString &list : {QStringLiteral("online"), QStringLiteral("invite")})
            QVERIFY2(listFaded(list), qPrintable(list));
        QVERIFY(listShows(QStringLiteral("online"), QStringLiteral("9001")));
        QVERIFY(listShows(QStringLiteral("invite"), QStringLiteral("5.6.7.8")));
        QTRY_COMPARE(tray->toolTip(), QStringLiteral("Quva在线客服系统 - 连接中断"));
        QCOMPARE(client->dialogs.texts(), told);

        // Stopped for 20 s: the outage itself, not a wait for the client.
        QTest::qWait(int(qMax<qint64>(0, 20000 - away.elapsed())));
        QVERIFY(!connectionNotice().isEmpty());
        QCOMPARE(tray->toolTip(), QStringLiteral("Quva在线客服系统 - 连接中断"));
        QVERIFY(stopping.startOnSamePort(args));
        stopping.setState(listsWithRoom(9002));

        // The console kept trying: its next cycle, at most the longest
        // back-off away, reaches the server without anyone's help.
        const QString page = QStringLiteral("quvasyspage/quvaroomlist.asp");
        const auto polled = [&] {
            const DemoServer::RequestCount polls = stopping.countRequests(page);
            return polls.withSession + polls.without > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(polled(), LongestPollMs + 3000);
        if (sessionsKept) {
            // The first good answer ends the notice and brings the lists up to date.
            QTRY_VERIFY_WITH_TIMEOUT(connectionNotice().isEmpty(), 3000);
            QTRY_VERIFY_WITH_TIMEOUT(listShows(QStringLiteral("online"), QStringLiteral("9002")), 3000);
            for (const QString &list : {QStringLiteral("online"), QStringLiteral("invite")})
                QVERIFY2(!listFaded(list), qPrintable(list));
            QTRY_COMPARE(tray->toolTip(), QStringLiteral("Quva在线客服系统"));
            // At the usual cadence at once, not after what was left of the back-off.
            QTRY_VERIFY_WITH_TIMEOUT(roomListCycles(stopping).size() >= 3, 3 * PollMs + 3000);
            const QList<double> cycles = roomListCycles(stopping);
            for (int i = 1; i < 3; ++i)
                QVERIFY2(cycles[i] - cycles[i - 1] < PollMs + 800, qPrintable(QString::number(cycles[i] - cycles[i - 1])));
            QVERIFY(client->wb1().currentAddress().endsWith(QLatin1String("QuvaMain.asp")));
            QCOMPARE(client->dialogs.texts(), told);
        } else {
            // The first answer is the login page: the agent is told and logs in again.
            QVERIFY(client->waitForMessage(QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),"
                                                          "请重新登录。已打开的聊天窗口不受影响。"), 5000));
            QVERIFY(client->has(QStringLiteral("admin")));
            QCOMPARE(client->value(QStringLiteral("userpassword")), QStringLiteral("demo123"));
            QCOMPARE(tray->toolTip(), QStringLiteral("Quva在线客服系统"));
            client->run(DomBatch().click(QStringLiteral("passcode")));
            QVERIFY(client->waitFor(QStringLiteral("checkJS")));
            QTRY_VERIFY_WITH_TIMEOUT(listShows(QStringLiteral("online"), QStringLiteral("9002")), 10000);
            QVERIFY(connectionNotice().isEmpty());
        }
    }

    void crashLoopStopsAndOffersToTryAgain()
    {
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        for (int i = 1; i < RendererRestartPolicy::LoopEnds; ++i) {
            QVERIFY(endRenderer(QStringLiteral("kill")));
            QVERIFY(client->waitFor(QStringLiteral("checkJS"), 20000));
        }
        QVERIFY(endRenderer(QStringLiteral("kill")));
        QVERIFY(client->waitFor(QStringLiteral("quvaRetry")));
        QVERIFY(client->waitForMessage(QStringLiteral("显示页面的进程反复意外结束,客户端已停止自动重新加载。"
                                                      "请点击页面上的“重新加载页面”或菜单中的“刷 新”再试。")));
        QCOMPARE(client->dialogs.boxes.size(), 1);
        // Nothing polls while the page says it stopped: the page shown has no
        // console, and no restart of the page is on its way.
        server.clearRequests();
        QVERIFY(client->waitForLoaded());
        QVERIFY(!client->has(QStringLiteral("checkJS")));
        const QList<QTimer *> timers = client->wb1().findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        QVERIFY(!timers.isEmpty());
        QVERIFY(std::none_of(timers.cbegin(), timers.cend(), [](const QTimer *t) { return t->isActive(); }));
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
