// Windows the agent's pages open, end to end: links in the console clicked
// with the mouse on the real client window, against the demo web system.
// The desktop's address handlers are replaced by a recorder, so nothing is
// started and every address handed to the desktop is seen.

#include "clientfixture.h"
#include "demoserver.h"
#include "tinyserver.h"
#include "webenginetest.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWebEngineView>

class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestPageWindowsE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;
    DesktopRecorder desktop;
    const QStringList schemes{"http", "https", "smb", "ssh", "mailto", "quva-helper", "file"};

    static QList<QWidget *> shownWindows()
    {
        QList<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                shown << w;
        }
        return shown;
    }

    static QString visitorLink(const QString &ip) { return QStringLiteral("[id='web%1'] a").arg(ip); }

    void showVisitors(const QStringList &pages)
    {
        QJsonArray visitors;
        for (int i = 0; i < pages.size(); ++i)
            visitors.append(QJsonObject{{"ip", QStringLiteral("10.0.0.%1").arg(i + 1)}, {"label", "访客"},
                                        {"page", pages.at(i)}});
        server.setState({{"rooms", QJsonArray{}}, {"visitors", visitors}});
    }

    // Which link the last click of the mouse landed on, as the page saw it.
    QString lastClickedLink() { return client->script(QStringLiteral("String(window.quvaTestClicked)")); }

    static QJsonObject room(const QString &id)
    {
        return {{"id", id}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{}}};
    }

    static QString enterLink(const QString &roomId)
    {
        return QStringLiteral("a[data-console='enter'][data-room='%1']").arg(roomId);
    }

    bool showsLink(const QString &selector)
    {
        const QString query = QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact));
        return waitUntil([&] {
            return client->script(QStringLiteral("String(!!document.querySelector(%1[0]))").arg(query))
                == QLatin1String("true");
        }, 10000);
    }

    // Loads of the chat room page for `roomId` that reached the server.
    int roomLoads(const QString &roomId)
    {
        int loads = 0;
        for (const QJsonValue &v : server.requests()) {
            const QJsonObject r = v.toObject();
            loads += r.value(QStringLiteral("page")).toString() == QLatin1String("quvaserver.asp")
                && r.value(QStringLiteral("params")).toObject().value(QStringLiteral("roomid")).toString() == roomId;
        }
        return loads;
    }

    QList<QWebEngineView *> pageWindows()
    {
        QList<QWebEngineView *> views;
        for (QWidget *w : shownWindows()) {
            if (auto *view = qobject_cast<QWebEngineView *>(w))
                views << view;
        }
        return views;
    }

    // Enters room 2001 from the console with the mouse; its window once it
    // shows the room, or null.
    QWebEngineView *openChatRoom()
    {
        server.setState({{"rooms", QJsonArray{room("2001")}}, {"visitors", QJsonArray{}}});
        if (!showsLink(enterLink("2001")))
            return nullptr;
        const QList<QWidget *> before = shownWindows();
        if (!client->clickWithMouse(enterLink("2001")))
            return nullptr;
        if (!waitUntil([&] { return shownWindows().size() == before.size() + 1; }, 5000))
            return nullptr;
        QWebEngineView *chat = nullptr;
        for (QWidget *w : shownWindows()) {
            if (!before.contains(w))
                chat = qobject_cast<QWebEngineView *>(w);
        }
        const QString roomPage = server.baseUrl() + QStringLiteral("QuvaServer.asp?roomid=2001");
        if (!chat || !waitUntil([&] { return chat->url().toString().startsWith(roomPage); }, 5000))
            return nullptr;
        return chat;
    }

    // Script text in a page of another window; its value, or "<no answer>".
    static QString scriptIn(QWebEngineView *view, const QString &source)
    {
        QString result;
        bool done = false;
        view->page()->runJavaScript(source, [&](const QVariant &v) { result = v.toString(); done = true; });
        if (!waitUntil([&] { return done; }, 5000))
            return QStringLiteral("<no answer>");
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    void cleanupTestCase()
    {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void init()
    {
        desktop.opened.clear();
        server.setState({{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}});
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        client->script(QStringLiteral(
            "document.addEventListener('click', function (e) {"
            "  var a = e.target.closest && e.target.closest('a');"
            "  window.quvaTestClicked = a ? a.getAttribute('href') : ''; }, true); 'ok'"));
    }
    void cleanup()
    {
        client.reset();
    }

    // A visitor's page link: only a web address of another site leaves the
    // client, for the user's browser; any other scheme starts nothing and
    // leaves no window behind.
    void visitorPageLinks_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("toBrowser");
        QTest::newRow("file share") << "smb://files/share" << false;
        QTest::newRow("remote shell") << "ssh://root@10.0.0.9" << false;
        QTest::newRow("mail") << "mailto:boss@example.com" << false;
        QTest::newRow("custom scheme") << "quva-helper:run?x=1" << false;
        QTest::newRow("local file") << "file:///etc/hostname" << false;
        QTest::newRow("another site") << "{elsewhere}" << true;
    }
    void visitorPageLinks()
    {
        QFETCH(QString, page);
        QFETCH(bool, toBrowser);
        TinyServer elsewhere;  // another port on the loopback host: another site
        page.replace(QLatin1String("{elsewhere}"), elsewhere.url(QStringLiteral("/news/a.html")));
        const QString sentinel = elsewhere.url(QStringLiteral("/after.html"));
        showVisitors({page, sentinel});
        QVERIFY(client->waitFor(QStringLiteral("web10.0.0.2")));
        const QList<QWidget *> before = shownWindows();
        const QString console = client->wb1().currentAddress();

        QVERIFY(client->clickWithMouse(visitorLink(QStringLiteral("10.0.0.1"))));
        QTRY_COMPARE(lastClickedLink(), page);
        if (!toBrowser) {
            // A second click that does leave shows when the first one would have.
            QVERIFY(client->clickWithMouse(visitorLink(QStringLiteral("10.0.0.2"))));
            QTRY_COMPARE(lastClickedLink(), sentinel);
            page = sentinel;
        }
        QTRY_COMPARE(desktop.opened, QList<QUrl>{QUrl(page)});
        QCOMPARE(shownWindows(), before);
        QCOMPARE(client->wb1().currentAddress(), console);  // the console stays
    }

    // A link without a target leaves the console in place for nothing but a
    // web address: another scheme starts no program of the desktop either.
    void plainLinkWithAnotherSchemeStartsNothing()
    {
        TinyServer elsewhere;
        const QString sentinel = elsewhere.url(QStringLiteral("/after.html"));
        const QString links = QString::fromUtf8(QJsonDocument(QJsonArray{
            QStringLiteral("<a id='plainlink' href='smb://files/share'>share</a> "
                           "<a id='sentinel' target='_blank' href='%1'>after</a>").arg(sentinel)}).toJson(QJsonDocument::Compact));
        client->script(QStringLiteral("document.body.insertAdjacentHTML('afterbegin', %1[0]); 'ok'").arg(links));
        const QList<QWidget *> before = shownWindows();
        const QString console = client->wb1().currentAddress();
        QVERIFY(client->clickWithMouse(QStringLiteral("#plainlink")));
        QTRY_COMPARE(lastClickedLink(), QStringLiteral("smb://files/share"));
        QVERIFY(client->clickWithMouse(QStringLiteral("#sentinel")));
        QTRY_COMPARE(lastClickedLink(), sentinel);
        QTRY_COMPARE(desktop.opened, QList<QUrl>{QUrl(sentinel)});
        QCOMPARE(shownWindows(), before);
        QCOMPARE(client->wb1().currentAddress(), console);
    }

    // The chat room is a page of the server: it opens in a window of the client.
    void chatRoomOpensInItsOwnWindow()
    {
        QWebEngineView *chat = openChatRoom();
        QVERIFY(chat);
        QVERIFY(desktop.opened.isEmpty());
        chat->close();
    }

    // The agent ends the client with a chat room open: the room's window goes
    // with the client's browser session instead of outliving it.
    void chatRoomWindowGoesWithTheClient()
    {
        QPointer<QWebEngineView> chat = openChatRoom();
        QVERIFY(chat);
        client.reset();
        QVERIFY(chat.isNull());
    }

    // The server forgets the agent's session while he writes to a customer:
    // WB1 goes to the login page, and the chat room's window stays open with
    // what he has typed, typed with the keyboard and committed by an input method.
    void chatRoomStaysOpenWhenTheSessionIsLost()
    {
        QPointer<QWebEngineView> chat = openChatRoom();
        QVERIFY(chat);
        QTRY_COMPARE(scriptIn(chat, QStringLiteral("String(!!document.getElementById('message'))")), QStringLiteral("true"));
        chat->activateWindow();
        chat->setFocus();
        QCOMPARE(scriptIn(chat, QStringLiteral("document.getElementById('message').focus();"
                                               "String(document.activeElement.id)")), QStringLiteral("message"));
        QWidget *keys = chat->focusProxy();
        QVERIFY(keys);
        QTest::keyClicks(keys, QStringLiteral("Hello "));
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("请稍等"));
        QApplication::sendEvent(keys, &composed);
        const QString typed = QStringLiteral("Hello 请稍等");
        const QString message = QStringLiteral("document.getElementById('message').value");
        QTRY_COMPARE(scriptIn(chat, message), typed);
        const int roomLoadsBefore = roomLoads(QStringLiteral("2001"));

        server.endSessions();
        QVERIFY(client->waitForMessage(QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),"
                                                      "请重新登录。已打开的聊天窗口不受影响。")));
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        QVERIFY(!chat.isNull());
        QVERIFY(chat->isVisible());
        QCOMPARE(pageWindows(), QList<QWebEngineView *>{chat.data()});
        QVERIFY(chat->url().toString().startsWith(server.baseUrl() + QStringLiteral("QuvaServer.asp?roomid=2001")));
        QCOMPARE(scriptIn(chat, message), typed);
        QCOMPARE(roomLoads(QStringLiteral("2001")), roomLoadsBefore);
        // Logging in again leaves it as it is.
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123")));
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QVERIFY(!chat.isNull());
        QCOMPARE(scriptIn(chat, message), typed);
    }

    // Entering a room whose window is open brings that window up with the
    // room loaded again; another room gets a window of its own.
    void sameRoomReusesItsWindow()
    {
        server.setState({{"rooms", QJsonArray{room("2001"), room("2002")}}, {"visitors", QJsonArray{}}});
        server.clearRequests();
        QVERIFY(showsLink(enterLink("2002")));
        QVERIFY(client->clickWithMouse(enterLink("2001")));
        QTRY_COMPARE(pageWindows().size(), 1);
        QPointer<QWebEngineView> first = pageWindows().first();
        QTRY_COMPARE(roomLoads("2001"), 1);

        // The window's own page loads the room again, a new document without
        // the mark set in the one before: a second window would have come
        // before that load, to make it.
        const QString roomShown = QStringLiteral(
            "String(document.readyState == 'complete' && location.search.indexOf('roomid=2001') >= 0 && !window.quvaMark)");
        QTRY_COMPARE(scriptIn(first, roomShown), QStringLiteral("true"));
        QCOMPARE(scriptIn(first, QStringLiteral("String(window.quvaMark = true)")), QStringLiteral("true"));
        QVERIFY(client->clickWithMouse(enterLink("2001")));
        QTRY_COMPARE(roomLoads("2001"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(scriptIn(first, roomShown), QStringLiteral("true"), 15000);
        QCOMPARE(pageWindows(), QList<QWebEngineView *>{first.data()});

        QVERIFY(client->clickWithMouse(enterLink("2002")));
        QTRY_COMPARE(pageWindows().size(), 2);
        QTRY_COMPARE(roomLoads("2002"), 1);
        QVERIFY(pageWindows().contains(first.data()));
    }

    // A chat window ends with its page: closed by the page itself or by the
    // agent, neither the window nor the page stays behind.
    void closedRoomWindowFreesItsPage_data()
    {
        QTest::addColumn<bool>("byPage");
        QTest::newRow("window.close() from the page") << true;
        QTest::newRow("the agent closes the window") << false;
    }
    void closedRoomWindowFreesItsPage()
    {
        QFETCH(bool, byPage);
        server.setState({{"rooms", QJsonArray{room("2001")}}, {"visitors", QJsonArray{}}});
        server.clearRequests();
        QVERIFY(showsLink(enterLink("2001")));
        QVERIFY(client->clickWithMouse(enterLink("2001")));
        QTRY_COMPARE(pageWindows().size(), 1);
        QPointer<QWebEngineView> view = pageWindows().first();
        QPointer<QWebEnginePage> page = view->page();
        QTRY_COMPARE(roomLoads("2001"), 1);
        QTRY_VERIFY(!view->url().isEmpty() && view->page()->url().toString().contains(QLatin1String("roomid=2001")));

        if (byPage)
            view->page()->runJavaScript(QStringLiteral("window.close()"));
        else
            view->close();
        QTRY_VERIFY(page.isNull());
        QVERIFY(view.isNull());

        // Entering again opens a fresh window.
        QVERIFY(client->clickWithMouse(enterLink("2001")));
        QTRY_COMPARE(pageWindows().size(), 1);
        QTRY_COMPARE(roomLoads("2001"), 2);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestPageWindowsE2E)
#include "tst_pagewindows_e2e.moc"
