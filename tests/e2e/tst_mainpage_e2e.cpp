// The main page as a failing server (or a proxy that drops the rest) sends
// it: cut short before the places the console goes into. The real client
// window against the demo web system.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QPointer>
#include <QWebEngineView>

class TestMainPageE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    static inline const QString MainPage = QStringLiteral("quvamain.asp");
    static inline const QString Incomplete = QStringLiteral("服务器页面不完整,正在重试");
    static inline const QString GaveUp =
        QStringLiteral("服务器页面多次不完整,客户端已停止自动重试。请稍后点击菜单中的“刷 新”再试。");

    int mainPageLoads() { return server.countRequests(MainPage).withSession; }
    int logouts()
    {
        const auto count = server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp"));
        return count.withSession + count.without;
    }

    // The chat room's window, wherever the client keeps its view.
    static QWebEngineView *chatWindow(const QString &roomPage)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            QList<QWebEngineView *> views = top->findChildren<QWebEngineView *>();
            if (auto *view = qobject_cast<QWebEngineView *>(top))
                views.prepend(view);
            for (QWebEngineView *view : views) {
                if (top->isVisible() && view->url().toString().startsWith(roomPage))
                    return view;
            }
        }
        return nullptr;
    }

    // Enters a waiting room from the console with the mouse, as the agent does.
    QPointer<QWebEngineView> openChatRoom()
    {
        server.setState({{"rooms", QJsonArray{QJsonObject{{"id", "2001"}, {"created", "2026-12-20 10:11:12"},
                                                          {"ip", "10.1.2.3"}, {"guests", QJsonArray{"g1"}},
                                                          {"agents", QJsonArray{}}}}},
                         {"visitors", QJsonArray{}}});
        const QString link = QStringLiteral("a[data-console='enter'][data-room='2001']");
        if (!waitUntil([&] {
                return client->script(QStringLiteral("String(!!document.querySelector(\"%1\"))").arg(link))
                    == QLatin1String("true");
            }, 10000)
            || !client->clickWithMouse(link))
            return nullptr;
        const QString roomPage = server.baseUrl() + QStringLiteral("QuvaServer.asp?roomid=2001");
        QWebEngineView *chat = nullptr;
        waitUntil([&] { return (chat = chatWindow(roomPage)) != nullptr; }, 10000);
        return chat;
    }

    // The agent logs in on the login page; what comes then is the test's.
    bool submitLogin()
    {
        if (!client->waitFor(QStringLiteral("admin")) || !client->waitForLoaded())
            return false;
        const DomBatch fill = DomBatch()
                                  .setValue(QStringLiteral("admin"), QStringLiteral("demo"))
                                  .setValue(QStringLiteral("userpassword"), QStringLiteral("demo123"));
        return client->run(fill).ok() && client->run(DomBatch().click(QStringLiteral("passcode"))).ok();
    }

private slots:
    void initTestCase() { QVERIFY(server.start()); }

    void init()
    {
        server.setState({{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}});
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
    }

    void cleanup()
    {
        server.setFault(MainPage, QStringLiteral("none"));
        client.reset();
    }

    // The server's fault, not the client's: the agent is told, the page is
    // loaded again by itself, the chat windows stay, and nothing ends the
    // client or the agent's session.
    void cutMainPageIsLoadedAgain_data()
    {
        QTest::addColumn<bool>("atLogin");
        QTest::addColumn<QString>("cutBefore");
        QTest::newRow("reloaded, cut before Maintd") << false << "<td id=\"Maintd\"";
        QTest::newRow("reloaded, cut before Dahead") << false << "<div id=\"Dahead\"";
        QTest::newRow("reloaded, cut in its script") << false << "function createXMLHttps";
        QTest::newRow("after the login, cut in its script") << true << "function createXMLHttps";
        QTest::newRow("after the login, cut before Maintd") << true << "<td id=\"Maintd\"";
    }
    void cutMainPageIsLoadedAgain()
    {
        QFETCH(bool, atLogin);
        QFETCH(QString, cutBefore);
        QPointer<QWebEngineView> chat;
        if (atLogin) {
            ClientFixture::storeAddress(server.domain(), server.folder());
            client->start();
            server.setCut(MainPage, cutBefore);
            server.clearRequests();
            QVERIFY(submitLogin());
        } else {
            QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
            chat = openChatRoom();
            QVERIFY(chat);
            server.setCut(MainPage, cutBefore);
            server.clearRequests();
            client->action("mnuF_fresh")->trigger();
        }
        QVERIFY(client->waitForMessage(Incomplete));
        // Loaded again by itself, and again after a while; then the server
        // sends it whole.
        QTRY_VERIFY_WITH_TIMEOUT(mainPageLoads() >= 2, 10000);
        server.setFault(MainPage, QStringLiteral("none"));
        QVERIFY(client->waitFor(QStringLiteral("checkJS"), 30000));

        QCOMPARE(client->dialogs.texts(), QStringList{Incomplete});
        QVERIFY(!client->unloaded);
        QVERIFY(client->form->isVisible());
        QCOMPARE(logouts(), 0);
        if (!atLogin) {
            QVERIFY(chat);
            QVERIFY(chat->window()->isVisible());
            QVERIFY(chat->url().toString().contains(QLatin1String("QuvaServer.asp?roomid=2001")));
        }
    }

    // Pages that keep coming incomplete are loaded again with the back-off of
    // a renderer restart, up to its limit; then the agent is told and decides.
    void keepsComingIncompleteThenTheAgentDecides()
    {
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        server.setCut(MainPage, QStringLiteral("<td id=\"Maintd\""));
        server.clearRequests();
        client->action("mnuF_fresh")->trigger();
        QVERIFY(client->waitForMessage(GaveUp, 60000));
        QCOMPARE(client->dialogs.texts(), (QStringList{Incomplete, GaveUp}));
        // The agent's refresh and the four loads of the back-off.
        QCOMPARE(mainPageLoads(), 5);

        server.setFault(MainPage, QStringLiteral("none"));
        client->action("mnuF_fresh")->trigger();
        QVERIFY(client->waitFor(QStringLiteral("checkJS"), 15000));
        // Nothing was loaded by itself since the client gave up.
        QCOMPARE(mainPageLoads(), 6);
        QVERIFY(!client->unloaded);
        QCOMPARE(logouts(), 0);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestMainPageE2E)
#include "tst_mainpage_e2e.moc"
