// Chat-room windows end to end: the real client and engine against the demo
// web system. A link that leads nowhere keeps the chat (the client's own
// error page, with the way back to the chat and what the agent had typed),
// and the page zooms with the console's keys and the server's zoom.

#include "browser/pages/pagezoom.h"

#include "clientfixture.h"
#include "pageclick.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QApplication>
#include <QTcpServer>
#include <QWebEngineView>

// Runs the real client against a demo server, which all tests share along with one logged-in
// client set up once at the start. Each test opens a chat room by mouse from the console, then
// acts on its page through real clicks and keys or through script. What it expects is read from
// the window title, page elements, the server's request counts or the stored zoom. Answers from
// the page and engine come later, so nearly every step polls with a time limit. Each test closes
// its room, and a cleanup after each closes any that a failed check left open.
class TestChatWindowsE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    // Built only once the server runs, and reset in cleanupTestCase rather than left to the
    // destructor, so it goes before the server it talks to.
    std::unique_ptr<ClientFixture> client;

    // Clicks the room open, then polls the top-level widgets for up to 15 seconds until a visible
    // web view has a title ending in the room's number. Null if the click or the wait fails. With
    // two such windows the last one listed wins, so a test closes its room before opening another.
    QWebEngineView *openChatRoom()
    {
        if (!client->openWindowWithMouse(QStringLiteral("QuvaServer.asp?roomid=2001&kfid=1001"),
                                         QStringLiteral("width=500,height=400")))
            return nullptr;
        QWebEngineView *room = nullptr;
        const bool loaded = waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *view = qobject_cast<QWebEngineView *>(w);
                if (view && view->isVisible() && view->title().endsWith(QStringLiteral("房间 2001")))
                    room = view;
            }
            return room != nullptr;
        }, 15000);
        return loaded ? room : nullptr;
    }

    // The engine answers a script asynchronously, so this waits up to 5 seconds for the callback.
    // An invalid QVariant means no answer came in time.
    static QVariant evaluate(QWebEngineView *view, const QString &source)
    {
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(source, [&](const QVariant &v) { result = v; done = true; });
        return waitUntil([&] { return done; }, 5000) ? result : QVariant();
    }

    [[nodiscard]] static bool clickElement(QWebEngineView *view, const QString &id) { return PageClick::click(view, id); }

    // Reads the value of a form field and the text content of other elements. A missing element
    // gives null, which becomes an empty string here.
    static QString text(QWebEngineView *view, const QString &id)
    {
        return evaluate(view, QStringLiteral("(function(){var e=document.getElementById('%1');"
                                             " return e ? (e.value !== undefined ? e.value : e.textContent) : null;})()")
                                  .arg(id)).toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        const QJsonObject room{{"id", "2001"}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                               {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                               {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{"1001"}}};
        // The room and agent numbers match the roomid and kfid in the address openChatRoom looks
        // for.
        server.setState({{"rooms", QJsonArray{room}}, {"visitors", QJsonArray{}}});
        // Cleared before the client exists, so it starts without a zoom stored by an earlier run.
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
    }
    void cleanupTestCase() { client.reset(); }
    // The console's own view is spared: the next test opens its room from there.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QWebEngineView *>(w) && w->isVisible() && w != client->wb1().view())
                w->close();
        }
    }

    // The agent types an answer, follows a link that leads nowhere, and
    // goes back to the chat from the client's page.
    void errorPageKeepsTheChat_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        // SERVER and CLOSED are placeholders, filled in by the test, which picks the closed port
        // only when it runs.
        QTest::newRow("file no longer there (404)") << "SERVER/QuvaSysPage/gone.asp" << "服务器返回 404:服务器上没有这个页面或文件";
        QTest::newRow("closed port") << "CLOSED/files/order.txt" << "无法连接服务器(连接被拒绝)";
    }
    void errorPageKeepsTheChat()
    {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        // Listening on a free port and closing it again yields a local port where a connection is
        // refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString closedAddress = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        // The folder ends in a slash and the row's address brings its own, so one is dropped:
        // "/demo/" and "/QuvaSysPage/gone.asp" join as "/demo/QuvaSysPage/gone.asp".
        address.replace(QLatin1String("SERVER"), server.domain() + server.folder().chopped(1));
        address.replace(QLatin1String("CLOSED"), closedAddress);

        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        const QString chatTitle = room->title();
        QVERIFY(clickElement(room, QStringLiteral("message")));
        // The keys go to the page once the view has the keyboard and the
        // page the caret in the message box.
        room->activateWindow();
        room->focusProxy()->setFocus();
        QTRY_VERIFY(room->focusProxy()->hasFocus());
        QTRY_COMPARE(evaluate(room, QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("message"));
        QTest::keyClicks(room->focusProxy(), QStringLiteral("hello"));
        QTRY_COMPARE(text(room, QStringLiteral("message")), QStringLiteral("hello"));
        // Marks this document: a page kept whole comes back with it.
        evaluate(room, QStringLiteral("window.quvaKept = 1"));

        // JSON quotes and escapes the address for the script. The array is there because a
        // QJsonDocument holds an array or object, not a bare string; the script takes item [0]
        // back out.
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact));
        evaluate(room, QStringLiteral("location.href = %1[0]").arg(json));
        QTRY_COMPARE_WITH_TIMEOUT(room->title(), QStringLiteral("页面无法打开"), 15000);
        QCOMPARE(text(room, QStringLiteral("quvaAddress")), QUrl(address).toDisplayString());
        QCOMPARE(text(room, QStringLiteral("quvaReason")), reason);
        QCOMPARE(text(room, QStringLiteral("quvaBack")), QStringLiteral("返回聊天"));
        QCOMPARE(text(room, QStringLiteral("quvaRetry")), QStringLiteral("重试"));
        QVERIFY(!evaluate(room, QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Not Found")));

        QVERIFY(clickElement(room, QStringLiteral("quvaBack")));
        QTRY_COMPARE_WITH_TIMEOUT(room->title(), chatTitle, 15000);
        QTRY_COMPARE(text(room, QStringLiteral("message")), QStringLiteral("hello"));
        // Either way back passes, so this is only logged. In a page loaded anew the mark is
        // missing and reads "undefined" instead of "1".
        qInfo() << "the chat came back" << (evaluate(room, QStringLiteral("String(window.quvaKept)")) == QStringLiteral("1")
                                                ? "from the page cache" : "through the history's form restore");
        room->close();
    }

    void retryLoadsTheAddressAgain()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        // The 404 row of the test before asked for the same file, and those requests would spoil
        // the exact counts of 1 and 2 below.
        server.clearRequests();
        const QString address = server.domain() + server.folder() + QStringLiteral("QuvaSysPage/gone.asp");
        evaluate(room, QStringLiteral("location.href = '%1'").arg(address));
        QTRY_COMPARE_WITH_TIMEOUT(room->title(), QStringLiteral("页面无法打开"), 15000);
        QCOMPARE(server.countRequests(QStringLiteral("quvasyspage/gone.asp")).without
                     + server.countRequests(QStringLiteral("quvasyspage/gone.asp")).withSession, 1);
        QVERIFY(clickElement(room, QStringLiteral("quvaRetry")));
        // The title is the same before and after the retry, so the second request is what proves
        // that the button loaded the address again.
        QTRY_COMPARE_WITH_TIMEOUT(server.countRequests(QStringLiteral("quvasyspage/gone.asp")).without
                                      + server.countRequests(QStringLiteral("quvasyspage/gone.asp")).withSession, 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(room->title(), QStringLiteral("页面无法打开"), 15000);
        room->close();
    }

    void zoomKeysAndTheServersZoom()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        room->activateWindow();
        // The offscreen platform is let through without an active window; elsewhere the window
        // must be active before keys are sent.
        QTRY_VERIFY(room->isActiveWindow() || QGuiApplication::platformName() == QLatin1String("offscreen"));
        QCOMPARE(room->zoomFactor(), 1.0);
        QTest::keyClick(room->focusProxy(), Qt::Key_Equal, Qt::ControlModifier);
        QTRY_VERIFY(room->zoomFactor() > 1.0);
        const double zoomed = room->zoomFactor();
        // The server's value, the console's too.
        QCOMPARE(PageZoom::storedFactor(PageZoom::serverOf(QUrl(server.domain()))), zoomed);
        room->close();
        // A new window must open at the stored zoom without a key press.
        QWebEngineView *next = openChatRoom();
        QVERIFY(next);
        QTRY_COMPARE(next->zoomFactor(), zoomed);
        // Resetting also puts the stored factor back to 1.0, so the zoom does not carry over to
        // rooms opened later.
        QTest::keyClick(next->focusProxy(), Qt::Key_0, Qt::ControlModifier);
        QTRY_COMPARE(next->zoomFactor(), 1.0);
        QCOMPARE(PageZoom::storedFactor(PageZoom::serverOf(QUrl(server.domain()))), 1.0);
        next->close();
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestChatWindowsE2E)
#include "tst_chatwindows_e2e.moc"
