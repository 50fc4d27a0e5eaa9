// The engine's start-up switches: the client's are added to the user's own,
// and they reach the engine, so that a page in a hidden window keeps its
// timers (the console's poll) at their pace.

#include "browser/enginesetup.h"
#include "browser/webenginebrowser.h"

#include "waituntil.h"
#include "webenginetest.h"

#include <QWebEnginePage>
#include <QWidget>

class TestEngineSetup : public QObject
{
    Q_OBJECT

    QVariant evaluate(QWebEnginePage *page, const QString &source)
    {
        QVariant result;
        bool done = false;
        page->runJavaScript(source, [&](const QVariant &v) { result = v; done = true; });
        if (!waitUntil([&] { return done; }, 5000))
            return QVariant();
        return result;
    }

private slots:
    void clientFlagsJoinTheUsers_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArrayList>("client");
        QTest::addColumn<QByteArray>("merged");
        const QByteArrayList two{"--a", "--b=1"};
        QTest::newRow("none set") << QByteArray() << two << QByteArray("--a --b=1");
        QTest::newRow("blanks only") << QByteArray("  ") << two << QByteArray("--a --b=1");
        QTest::newRow("user's first") << QByteArray("--disable-gpu") << two << QByteArray("--disable-gpu --a --b=1");
        QTest::newRow("user's kept as typed") << QByteArray(" --x  --y=2 ") << two << QByteArray("--x  --y=2 --a --b=1");
        QTest::newRow("same switch not twice") << QByteArray("--a --disable-gpu") << two
                                               << QByteArray("--a --disable-gpu --b=1");
        QTest::newRow("user's value wins") << QByteArray("--b=7") << two << QByteArray("--b=7 --a");
        QTest::newRow("user's switch without value wins") << QByteArray("--b") << two << QByteArray("--b --a");
        QTest::newRow("only a prefix is another switch") << QByteArray("--ab --b-c=1") << two
                                                          << QByteArray("--ab --b-c=1 --a --b=1");
        QTest::newRow("all present") << QByteArray("--b=1 --a") << two << QByteArray("--b=1 --a");
        QTest::newRow("client's own repeats") << QByteArray() << QByteArrayList{"--a", "--a"} << QByteArray("--a");
    }
    void clientFlagsJoinTheUsers()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArrayList, client);
        QFETCH(QByteArray, merged);
        QCOMPARE(mergeChromiumFlags(user, client), merged);
    }

    // Chromium throttles the timers of a hidden page to one wake-up a second
    // at once (and to one a minute after five minutes): a 100 ms interval
    // ticks about twice in two seconds instead of twenty.
    void hiddenPageKeepsItsTimers()
    {
        BrowserSession session;
        WebEngineBrowser browser(&session, WebEngineBrowser::Kind::Visible);
        QWidget *view = browser.view();
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        bool loaded = false;
        connect(&browser, &WebEngineBrowser::loadEnded, this, [&] { loaded = true; });
        browser.page()->setHtml(QStringLiteral(
            "<script>var ticks = 0; setInterval(function () { ++ticks; }, 100);</script>"),
            QUrl(QStringLiteral("http://127.0.0.1:9/")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 10000);

        view->hide();
        QTRY_COMPARE(evaluate(browser.page(), QStringLiteral("document.visibilityState")).toString(),
                     QStringLiteral("hidden"));
        QTest::qWait(1000);  // let the engine settle into the background state
        evaluate(browser.page(), QStringLiteral("ticks = 0; var since = Date.now(); 0"));
        // Two seconds by the page's own clock.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(browser.page(), QStringLiteral("Date.now() - since")).toInt() >= 2000, 10000);
        const int ticks = evaluate(browser.page(), QStringLiteral("ticks")).toInt();
        QVERIFY2(ticks >= 12, qPrintable(QStringLiteral("%1 ticks of a 100 ms timer in 2 s").arg(ticks)));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestEngineSetup)
#include "tst_enginesetup.moc"
