// Pages that ask for windows without the agent: a hostile page of another
// host (127.0.0.2) in the client's window, which calls window.open a hundred
// times. Without a click it opens no window and starts nothing of the
// desktop; a click opens one window at most, or starts the desktop's browser
// once. The desktop's address handlers are replaced by a recorder, so every
// address handed to the desktop is seen and nothing is started.

#include "clientfixture.h"
#include "demoserver.h"
#include "tinyserver.h"
#include "webenginetest.h"

#include <QDesktopServices>
#include <QWebEngineView>

class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestWindowFloodsE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;
    DesktopRecorder desktop;
    std::unique_ptr<TinyServer> hostile;
    QString sentinel;

    static QList<QWebEngineView *> pageWindows()
    {
        QList<QWebEngineView *> views;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *view = qobject_cast<QWebEngineView *>(w); view && view->isVisible())
                views << view;
        }
        return views;
    }

    // The hostile page: `flood(n, where)` opens n windows on the chat room
    // pages of the agent's server ("in") or on pages of its own host ("out").
    QByteArray hostilePage() const
    {
        const QJsonObject addresses{{"in", server.baseUrl() + QStringLiteral("QuvaServer.asp?roomid=")},
                                    {"out", hostile->url(QStringLiteral("/out.html?n="))}};
        return QStringLiteral(R"PAGE(<html><head><title>hostile</title></head><body>
<button id="in" style="width:200px;height:40px" onclick="flood(100, 'in')">in</button>
<button id="out" style="width:200px;height:40px" onclick="flood(100, 'out')">out</button>
<a id="sentinel" target="_blank" href="%1">after</a>
<script>
var addresses = %2;
function flood(n, where) {
    for (var i = 0; i < n; ++i)
        window.open(addresses[where] + i, '_blank', 'width=300,height=200');
}
flood(100, 'in');
flood(100, 'out');
document.title = 'flooded';
</script></body></html>)PAGE")
            .arg(sentinel.toHtmlEscaped(), QString::fromUtf8(QJsonDocument(addresses).toJson(QJsonDocument::Compact)))
            .toUtf8();
    }

    // A click on the sentinel link starts the desktop's browser on it: what
    // the page asked for before has been decided by then.
    [[nodiscard]] bool clickSentinel()
    {
        const qsizetype before = desktop.opened.size();
        return client->clickWithMouse(QStringLiteral("#sentinel"))
            && waitUntil([&] { return desktop.opened.size() > before && desktop.opened.last() == QUrl(sentinel); },
                         10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
    }
    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init()
    {
        hostile = std::make_unique<TinyServer>(QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY2(hostile->isListening(), "cannot listen on 127.0.0.2");
        sentinel = hostile->url(QStringLiteral("/sentinel.html"));
        hostile->body = hostilePage();
        desktop.opened.clear();
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        // The server's page sends the window to the hostile one.
        client->wb1().navigate(hostile->url(QStringLiteral("/flood.html")));
        QTRY_COMPARE(client->script(QStringLiteral("document.title")), QStringLiteral("flooded"));
        QVERIFY(client->waitForLoaded());
    }
    void cleanup()
    {
        client.reset();
        hostile.reset();
    }

    void withoutAClickNothingOpens()
    {
        QVERIFY(clickSentinel());
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl(sentinel)});
        QCOMPARE(pageWindows().size(), 0);
    }

    void oneClickOpensOneWindow()
    {
        QVERIFY(client->clickWithMouse(QStringLiteral("#in")));
        QTRY_COMPARE(pageWindows().size(), 1);
        QVERIFY(clickSentinel());
        QCOMPARE(pageWindows().size(), 1);
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl(sentinel)});
    }

    void oneClickStartsTheBrowserOnce()
    {
        QVERIFY(client->clickWithMouse(QStringLiteral("#out")));
        QTRY_COMPARE(desktop.opened.size(), 1);
        QCOMPARE(desktop.opened.first(), QUrl(hostile->url(QStringLiteral("/out.html?n=0"))));
        QVERIFY(clickSentinel());
        QCOMPARE(desktop.opened, (QList<QUrl>{QUrl(hostile->url(QStringLiteral("/out.html?n=0"))), QUrl(sentinel)}));
        QCOMPARE(pageWindows().size(), 0);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestWindowFloodsE2E)
#include "tst_windowfloods_e2e.moc"
