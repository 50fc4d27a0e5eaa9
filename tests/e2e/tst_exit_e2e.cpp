// Every way out of a logged-in client: what the demo web system sees.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QElapsedTimer>
#include <QJsonObject>

class TestExitE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    // Requests carrying the agent's session; any without it count double.
    int requestsFor(const QString &page, const QString &state = QString())
    {
        const auto count = server.countRequests(page, state);
        return count.withSession + 2 * count.without;
    }
    int logouts() { return requestsFor(QStringLiteral("quvasyspage/quvalogout.asp")); }
    int stateZero() { return requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp"), QStringLiteral("0")); }

    int roomListPolls() { return requestsFor(QStringLiteral("quvasyspage/quvaroomlist.asp")); }

    void expectShutdown()
    {
        QTRY_VERIFY_WITH_TIMEOUT(client->unloaded, 5000);
        QTRY_COMPARE(logouts(), 1);
        QCOMPARE(stateZero(), 1);
        // A request the engine sends once the client has ended, from a page
        // of its own, reached the server: what the client sent before got
        // there first.
        const QString probe = QStringLiteral("after-exit.txt");
        QWebEnginePage probePage(client->wb1().page()->profile());
        probePage.load(QUrl(server.baseUrl() + probe));
        QTRY_VERIFY_WITH_TIMEOUT(requestsFor(probe) >= 1, 10000);
        QCOMPARE(logouts(), 1);
        QCOMPARE(stateZero(), 1);
    }

    // The console polls twice more: the page was never left for the
    // shutdown, and a shutdown begun would have told the server by then.
    void expectNoShutdown()
    {
        const int polls = roomListPolls();
        QTRY_VERIFY_WITH_TIMEOUT(roomListPolls() >= polls + 2, 15000);
        QVERIFY(!client->unloaded);
        QCOMPARE(logouts(), 0);
        QCOMPARE(stateZero(), 0);
    }

private slots:
    void initTestCase() { QVERIFY(server.start()); }

    void init()
    {
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        server.clearRequests();
    }
    void cleanup() { client.reset(); }

    void exitMenus_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("yes");
        QTest::newRow("file menu, yes") << "mnuF_Exit" << true;
        QTest::newRow("tray menu, yes") << "mnuTrayClose" << true;
        QTest::newRow("file menu, no") << "mnuF_Exit" << false;
    }
    void exitMenus()
    {
        QFETCH(QString, entry);
        QFETCH(bool, yes);
        client->dialogs.answers = {yes};
        client->form->menuAction(entry)->trigger();
        QCOMPARE(client->dialogs.boxes.size(), 1);
        const auto &question = client->dialogs.boxes.first();
        QCOMPARE(question.text, QStringLiteral("确定要退出Quva在线客服系统吗?"));
        QCOMPARE(question.caption, QStringLiteral("提示"));
        if (yes)
            expectShutdown();
        else
            expectNoShutdown();
    }

    void consoleExitEntryAsksOnce()
    {
        // While the question is open, the page sets "loginout" again.
        int nested = 0;
        client->dialogs.answers = {false, true};
        client->dialogs.whileOpen = [&](const ScriptedDialogs::Box &) {
            if (nested++ == 0) {
                client->wb1().page()->runJavaScript(QStringLiteral("document.title = 'x'; document.title = 'loginout';"));
                QTest::qWait(1000);
            }
        };
        client->script(QStringLiteral("Logout()"));
        QTRY_COMPARE(client->dialogs.boxes.size(), 1);
        // Two polls later, whatever the titles set while it was open asked.
        const int polls = roomListPolls();
        QTRY_VERIFY_WITH_TIMEOUT(roomListPolls() >= polls + 2, 15000);
        QCOMPARE(client->dialogs.boxes.size(), 1);  // answered No, asked once
        QVERIFY(!client->unloaded);

        client->script(QStringLiteral("document.title = 'fresh'; Logout()"));
        QTRY_COMPARE(client->dialogs.boxes.size(), 2);
        expectShutdown();
    }

    void slowLogoutDoesNotHoldTheExit()
    {
        server.setFault(QStringLiteral("quvasyspage/quvalogout.asp"), QStringLiteral("slow"), 8000);
        QElapsedTimer clock;
        clock.start();
        client->action("mnuF_Exit")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(client->unloaded, 6000);
        QVERIFY(clock.elapsed() < 6000);
        QTRY_COMPARE(logouts(), 1);  // it did go out
        server.setFault(QStringLiteral("quvasyspage/quvalogout.asp"), QStringLiteral("none"));
    }

    void slowUnloadStillLogsOut_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("unload") << "unload";
        QTest::newRow("pagehide") << "pagehide";
        QTest::newRow("beforeunload") << "beforeunload";
    }
    void slowUnloadStillLogsOut()
    {
        QFETCH(QString, event);
        // The page keeps its renderer busy for 3 s while it is left.
        client->script(QStringLiteral("addEventListener('%1', function () {"
                                      " var end = Date.now() + 3000; while (Date.now() < end) {} })").arg(event));
        // As in the program, nothing of the client is left once it has unloaded.
        QObject::connect(client->form.get(), &Form1::unloaded, this,
                         [this] { QTimer::singleShot(0, this, [this] { client->close(); }); });
        QElapsedTimer clock;
        clock.start();
        client->action("mnuF_Exit")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(client->unloaded, 6000);
        const qint64 exitMs = clock.elapsed();
        QTRY_VERIFY(!client->form);
        QTRY_COMPARE(server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp")).withSession, 1);
        QCOMPARE(server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp")).without, 0);
        qDebug() << "ended after" << exitMs << "ms";
    }

    // A page that asks before it is left (a beforeunload handler, armed by
    // the agent's click in it): at exit nobody is asked, the page is left,
    // and the agent's state 0 and the logout reach the server, the state
    // first, without waiting for the unload's bound.
    void pageThatAsksBeforeItIsLeftIsLeftAtExit()
    {
        client.reset();
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        server.clearRequests();
        client->script(QStringLiteral(
            "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; });"
            " document.body.insertAdjacentHTML('afterbegin', \"<div id='quvaTestSpot' style='height:40px'>x</div>\");"
            " 'ok'"));
        // The engine asks only on a page the agent has used.
        QVERIFY(client->clickWithMouse(QStringLiteral("#quvaTestSpot")));
        QTRY_COMPARE(client->script(QStringLiteral("String(navigator.userActivation.hasBeenActive)")),
                     QStringLiteral("true"));
        // A box that asked would hold the test as well: it is noted and closed.
        QStringList asked;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&asked] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                asked << box->objectName();
                box->close();
            }
        });
        watch.start(200);
        client->action("mnuF_Exit")->trigger();
        expectShutdown();
        QCOMPARE(asked, QStringList());
        const double stateZeroAt = server.requestTime(QStringLiteral("quvasyspage/quvasetserveroffonline.asp"), 0,
                                                      QStringLiteral("0"));
        QVERIFY(stateZeroAt >= 0);
        QVERIFY(server.requestTime(QStringLiteral("quvasyspage/quvalogout.asp"), 0) >= stateZeroAt);
    }

    void noServerToTellExitsAtOnce_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::newRow("nothing stored") << QString();
        QTest::newRow("address that does not parse") << QStringLiteral("http://[::1");
    }
    void noServerToTellExitsAtOnce()
    {
        QFETCH(QString, domain);
        client.reset();
        ClientFixture::clearSettings();
        if (!domain.isEmpty())
            ClientFixture::storeAddress(domain, QStringLiteral("/Quvaserver/"));
        client = std::make_unique<ClientFixture>();
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        client->dialogs.boxes.clear();
        client->action("mnuF_Exit")->trigger();
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("确定要退出Quva在线客服系统吗?")});
        QVERIFY(client->unloaded);
    }

    void userCloseOnlyHides()
    {
        client->form->close();
        // Without a tray host (as offscreen) the window goes to the taskbar instead.
        QCOMPARE(client->form->shellMode(), ShellMode::Hidden);
        QVERIFY(!client->form->isVisible() || client->form->isMinimized());
        QVERIFY(client->dialogs.boxes.isEmpty());
        expectNoShutdown();
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestExitE2E)
#include "tst_exit_e2e.moc"
