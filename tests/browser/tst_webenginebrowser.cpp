// The browser layer on the real engine: lookups, navigation decisions,
// failures, frames and titles as the session logic receives them.

#include "browser/webenginebrowser.h"

#include "tinyserver.h"
#include "waituntil.h"
#include "webenginetest.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

// Records what the session logic would receive; cancels what it is told to.
class RecordingEvents : public BrowserEvents
{
public:
    QStringList completed, frames, navigations, titles;
    // Compared without regard to letter case, so event: also cancels EVENT:REG. Empty by default,
    // which lets every navigation through.
    QStringList cancelPrefixes;

    void documentComplete(const QString &address) override { completed << address; }
    void frameComplete(const QString &address) override { frames << address; }
    bool beforeNavigate(const QString &address) override
    {
        // Recorded before the decision, so a cancelled navigation is in the list too.
        navigations << address;
        for (const QString &prefix : cancelPrefixes) {
            if (address.startsWith(prefix, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    void titleChange(const QString &title) override { titles << title; }
    QStringList windows;
    // Tests that open a window rely on this default; the route is handed back for whatever address
    // is asked for.
    WindowRoute windowRoute = WindowRoute::OwnWindow;
    WindowRoute newWindow(const QString &address) override
    {
        windows << address;
        return windowRoute;
    }
    // A failed load reaches the session logic as a navigation to an address starting with res, so
    // counting those counts the failures reported since the test began.
    int errorPages() const
    {
        int n = 0;
        for (const QString &a : navigations)
            n += a.startsWith(QLatin1String("res"));
        return n;
    }
};

// Runs each test and each data row on a session and browser of its own, with RecordingEvents in
// the place of the session logic. The engine works asynchronously, so tests start something, wait
// until the expected event is recorded, and then compare. To show that something did not happen,
// they first load a later document, which flushes out reports still under way.
class TestWebEngineBrowser : public QObject
{
    Q_OBJECT

    BrowserSession *session = nullptr;
    WebEngineBrowser *browser = nullptr;
    RecordingEvents events;

    // Turns the asynchronous run() into a plain call: the event loop turns until the callback has
    // stored the result. If no answer comes within five seconds, the error text says so, and a
    // caller that checks the result fails with a reason.
    DomResult runSteps(const DomBatch &batch)
    {
        DomResult result;
        bool done = false;
        browser->run(batch, [&](const DomResult &r) { result = r; done = true; });
        if (!waitUntil([&] { return done; }, 5000))
            result.error = QStringLiteral("timeout");
        return result;
    }

    void loadHtml(const QString &html, const QString &base = QStringLiteral("http://127.0.0.1:9/"))
    {
        // Only the completed list is emptied, so the wait below cannot be met by an earlier load.
        // Titles and navigations keep adding up over the whole test.
        events.completed.clear();
        // The base address becomes the document's own address, the one reported as completed,
        // though nothing is fetched from it.
        browser->page()->setHtml(html, QUrl(base));
        QVERIFY(waitUntil([&] { return !events.completed.isEmpty(); }, 10000));
    }

    // A later document loaded to its end: whatever the page was still to
    // report about the loads before it has been reported by then, as a page
    // reports its loads in order.
    void loadLaterDocument()
    {
        loadHtml(QStringLiteral("<body>later</body>"), QStringLiteral("http://127.0.0.1:9/later.asp"));
        QCOMPARE(events.completed.last(), QStringLiteral("http://127.0.0.1:9/later.asp"));
    }

private slots:
    void init()
    {
        session = new BrowserSession;
        browser = new WebEngineBrowser(session, WebEngineBrowser::Kind::Visible);
        // The browser keeps a pointer to this one object, so a new test gets it emptied rather
        // than replaced.
        events = RecordingEvents();
        browser->setEvents(&events);
    }
    void cleanup()
    {
        // The browser was built on the session, so it has to go first.
        delete browser;
        delete session;
    }

    void lookupIgnoresLetterCase()
    {
        loadHtml(QStringLiteral("<form id='Form1'><input id='B8' value='x'><input id='NameBox' type='checkbox'>"
                                "<input id='passCode'></form><div id='MainTD'></div><body></body>"));
        // Quotes, a closing script tag, a backslash and Chinese would each break a script that
        // pasted the value in unescaped. Reading it back must give the same string.
        const QString tricky = QStringLiteral("it's \"quoted\" </script><b>\\ 中文");
        // Results are numbered by step, and steps that only set something take a number too: 0 and
        // 1 are the first two lookups, 3 is the value read back, 7 finds the element that step 6
        // put in.
        DomResult r = runSteps(DomBatch().exists(QStringLiteral("b8"))
                                   .exists(QStringLiteral("nothing"))
                                   .setValue(QStringLiteral("b8"), tricky)
                                   .value(QStringLiteral("B8"))
                                   .setChecked(QStringLiteral("namebox"), true)
                                   .setDisabled(QStringLiteral("NAMEBOX"), true)
                                   .setInnerHtml(QStringLiteral("maintd"), QStringLiteral("<span id='inner'>x</span>"))
                                   .exists(QStringLiteral("INNER"))
                                   .focus(QStringLiteral("PASSCODE")));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.flag(0), true);
        QCOMPARE(r.flag(1), false);
        QCOMPARE(r.text(3), tricky);
        QCOMPARE(r.flag(7), true);

        // The second step fails and ends the batch: the one value from namebox is kept, b8 is
        // never read, and the error names the missing id.
        r = runSteps(DomBatch().value(QStringLiteral("namebox")).value(QStringLiteral("missing")).value(QStringLiteral("b8")));
        QCOMPARE(r.values.size(), 1);
        QCOMPARE(r.error, QStringLiteral("找不到页面元素 \"missing\""));
    }

    void scriptAndDocumentSteps()
    {
        loadHtml(QStringLiteral("<body><p>before</p></body>"));
        // The var is hoisted but has no value yet when the title is set, so the title reads "ran
        // undefined".
        DomResult r = runSteps(DomBatch().appendScript(QStringLiteral("document.title = 'ran ' + (typeof window.pageGlobal);"
                                                                      "var pageGlobal = 1;"), QStringLiteral("UTF-8")));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // Unlike last(), value() with index -1 gives an empty string, so polling is fine before
        // the first title has arrived.
        QTRY_COMPARE(events.titles.value(events.titles.size() - 1), QStringLiteral("ran undefined"));

        r = runSteps(DomBatch().writeDocument(QStringLiteral("<html><head><title>written</title></head>"
                                                             "<body><input id='Domain' value='v'></body></html>")));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // Finding this field shows that later lookups work on the written document and not on the
        // one it replaced.
        r = runSteps(DomBatch().value(QStringLiteral("domain")));
        QCOMPARE(r.text(0), QStringLiteral("v"));
        QTRY_COMPARE(events.titles.last(), QStringLiteral("written"));
    }

    void everyTitleAssignmentArrives()
    {
        loadHtml(QStringLiteral("<html><head><title>first</title></head><body></body></html>"));
        QTRY_COMPARE(events.titles, QStringList{QStringLiteral("first")});
        // The second and third assignments leave the title's text as it was, yet each must arrive.
        // A report made only when the text differs would give one HaveKF instead of three.
        for (int i = 0; i < 3; ++i)
            browser->page()->runJavaScript(QStringLiteral("document.title = 'HaveKF';"));
        browser->page()->runJavaScript(QStringLiteral("document.title = 'KFLeft';"));
        QTRY_COMPARE(events.titles, (QStringList{"first", "HaveKF", "HaveKF", "HaveKF", "KFLeft"}));
        // Blanks stay as the page set them; the engine's document.title would trim and collapse them.
        events.titles.clear();
        // Each entry carries its own quotes, because it is pasted into the script as a finished
        // string literal.
        for (const char *title : {"'HaveKF '", "' fresh'", "'a  b'"})
            browser->page()->runJavaScript(QStringLiteral("document.title = ") + QLatin1String(title));
        QTRY_COMPARE(events.titles, (QStringList{"HaveKF ", " fresh", "a  b"}));
    }

    // The title element may be replaced or added anew; each one's title arrives.
    void replacedTitleElementArrives_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("replaced") << "var t = document.createElement('title'); t.text = 'second';"
                                     "document.head.replaceChild(t, document.querySelector('title'));"
                                  << "second";
        // The timeout puts the assignment in a later task than the removal, so for a while the
        // page has no title element at all. Assigning document.title then creates a new one in the
        // head.
        QTest::newRow("removed, then assigned") << "document.querySelector('title').remove();"
                                                   "setTimeout(function () { document.title = 'HaveKF'; }, 0);"
                                                << "HaveKF";
        QTest::newRow("new head") << "var h = document.createElement('head'); h.innerHTML = '<title>third</title>';"
                                     "document.documentElement.replaceChild(h, document.head);"
                                  << "third";
        // Changes the text inside the existing node; neither the title element nor its child is
        // replaced, so watching for added and removed nodes alone would miss it.
        QTest::newRow("text node changed") << "document.querySelector('title').firstChild.data = 'KFLeft';"
                                           << "KFLeft";
    }
    void replacedTitleElementArrives()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        loadHtml(QStringLiteral("<html><head><title>first</title></head><body></body></html>"));
        QTRY_COMPARE(events.titles, QStringList{QStringLiteral("first")});
        browser->page()->runJavaScript(change);
        QTRY_COMPARE(events.titles.value(events.titles.size() - 1), expected);
        // A repeat on the new element still arrives.
        const qsizetype before = events.titles.size();
        // Sets the text the title already has, so exactly one more report shows that the new
        // element is being watched, not just that it was read once.
        browser->page()->runJavaScript(QStringLiteral("document.title = %1;").arg("'" + expected + "'"));
        QTRY_COMPARE(events.titles.size(), before + 1);
        QCOMPARE(events.titles.last(), expected);
    }

    // Rows and attributes the page rewrites hand no mutation records to the
    // client's world: only the title is watched.
    void pageChangesOutsideTheTitleCostNothing()
    {
        loadHtml(QStringLiteral("<html><head><title>first</title></head><body><table id='t'></table></body></html>"));
        QTRY_COMPARE(events.titles, QStringList{QStringLiteral("first")});
        // Asks the client's script for its count of mutation records. That script lives in the
        // application world, out of reach of the page's own scripts. No answer within five seconds
        // gives -1, which the check on atStart catches.
        auto recordsHanded = [this] {
            int records = -1;
            bool done = false;
            browser->page()->runJavaScript(QStringLiteral("quvaPageObserver.records()"), QWebEngineScript::ApplicationWorld,
                                           [&](const QVariant &v) { records = v.toInt(); done = true; });
            return waitUntil([&] { return done; }, 5000) ? records : -1;
        };
        const int atStart = recordsHanded();
        QVERIFY(atStart >= 0);
        // Adds 200 rows, changes the class and text of each, and adds and removes elements in the
        // body. The title is assigned last, so once HaveKF has arrived the changes before it are
        // done and the count can be read.
        browser->page()->runJavaScript(QStringLiteral(
            "var t = document.getElementById('t');"
            "for (var i = 0; i < 200; ++i) { var r = t.insertRow(); r.insertCell().textContent = 'row ' + i; }"
            "for (var i = 0; i < 200; ++i) { t.rows[i].className = 'changed'; t.rows[i].cells[0].firstChild.data = 'x'; }"
            "var n = document.createElement('div'); n.id = 'quvaConnection'; document.body.appendChild(n);"
            "t.remove(); n.remove(); document.title = 'HaveKF';"));
        QTRY_COMPARE(events.titles, (QStringList{"first", "HaveKF"}));
        // The title assignment alone: one record for the text node it replaced.
        QCOMPARE(recordsHanded() - atStart, 1);
    }

    void settingsSubmitReachesDecision_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("served");  // a document the server sent, not one set locally
        QTest::newRow("as written") << "EVENT:REG" << false;
        QTest::newRow("lower case") << "event:reg" << false;
        QTest::newRow("over a server page") << "EVENT:REG" << true;
        QTest::newRow("over a server page, lower case") << "event:reg" << true;
    }
    void settingsSubmitReachesDecision()
    {
        QFETCH(QString, target);
        QFETCH(bool, served);
        TinyServer server;
        if (served) {
            browser->navigate(server.url());
            QTRY_VERIFY_WITH_TIMEOUT(events.completed.contains(server.url()), 10000);
        } else {
            loadHtml(QStringLiteral("<body>settings</body>"));
        }
        // Set only after the first document has loaded; from here on the recorder refuses event:
        // addresses as the session logic would.
        events.cancelPrefixes = {QStringLiteral("event:")};
        events.completed.clear();
        // Builds a quoted script string by way of JSON: the array ["EVENT:REG"] loses its first
        // and last character, the brackets, and leaves "EVENT:REG" with its quotes and any
        // escapes.
        browser->page()->runJavaScript(QStringLiteral("window.location.href = %1;").arg(
            QString::fromUtf8(QJsonDocument(QJsonArray{target}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
        // Exactly one: the decision must be asked for, and not twice for the same submit.
        QTRY_VERIFY(events.navigations.filter(QStringLiteral("event:"), Qt::CaseInsensitive).size() == 1);
        // Compared in upper case because the engine may put the scheme in lower case when it
        // parses the address.
        QCOMPARE(events.navigations.last().toUpper(), QStringLiteral("EVENT:REG"));
        DomResult r = runSteps(DomBatch().exists(QStringLiteral("nothing")));
        QVERIFY(r.ok());  // the page stayed
        loadLaterDocument();
        QCOMPARE(events.errorPages(), 0);  // a refused navigation is no failure
    }

    void settingsAddressIsLocal()
    {
        // The address is reported in lower case however it was written, and it completes without a
        // server.
        browser->navigate(QStringLiteral("About:Blank1"));
        QTRY_VERIFY(events.completed.contains(QStringLiteral("about:blank1")));
        QCOMPARE(browser->currentAddress(), QStringLiteral("about:blank1"));
        QCOMPARE(events.errorPages(), 0);
    }

    void mainDocumentFailureIsErrorPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("refused") << "refused";
        QTest::newRow("not found") << "404";
        QTest::newRow("server error") << "500";
        QTest::newRow("unusable address") << "invalid";
    }
    void mainDocumentFailureIsErrorPage()
    {
        QFETCH(QString, kind);
        TinyServer server;
        QString address = server.url();
        // For the refused and invalid kinds the server's own address is replaced, so the server is
        // never asked. The invalid one has three slashes and therefore no host.
        if (kind == QLatin1String("refused"))
            address = closedPortUrl();
        else if (kind == QLatin1String("invalid"))
            address = QStringLiteral("Http:///Quvaserver/Login.asp");
        else
            server.status = kind == QLatin1String("404") ? "404 Not Found" : "500 Internal Server Error";
        browser->navigate(address);
        // The first wait is met as soon as one error page is reported. The check after the later
        // document catches a second report for the same failure, for instance one for the failed
        // load and one for its status.
        QTRY_COMPARE_WITH_TIMEOUT(events.errorPages(), 1, 15000);
        loadLaterDocument();
        QCOMPARE(events.errorPages(), 1);
    }

    void frameFailureStaysInFrame()
    {
        TinyServer server;
        // One frame points at a closed port and fails, the other is served. Only the main page's
        // markup is set locally; its address lies on the test server.
        const QString page = QStringLiteral("<body><iframe src='%1'></iframe><iframe src='%2'></iframe></body>")
                                 .arg(closedPortUrl(), server.url(QStringLiteral("/frame.asp")));
        browser->page()->setHtml(page, QUrl(server.url(QStringLiteral("/main.asp"))));
        QTRY_VERIFY_WITH_TIMEOUT(events.frames.contains(server.url(QStringLiteral("/frame.asp"))), 10000);
        QTRY_VERIFY(events.completed.contains(server.url(QStringLiteral("/main.asp"))));
        loadLaterDocument();
        QCOMPARE(events.errorPages(), 0);
        // A frame is no document of the page's own, and its navigations are
        // not the page's.
        QVERIFY(!events.completed.contains(server.url(QStringLiteral("/frame.asp"))));
        QVERIFY(!events.navigations.contains(server.url(QStringLiteral("/frame.asp"))));
    }

    void chatRoomOpensItsOwnWindow()
    {
        TinyServer server;
        // Pages open windows only from the agent's click.
        browser->view()->resize(400, 300);
        browser->view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser->view()));
        loadHtml(QStringLiteral("<body style='margin:0'><a href='#' style='display:block;height:200px' onclick=\""
                                "window.open('QuvaServer.asp?roomid=1&kfid=2', '_blank', "
                                "'height=300, width=400, top=60, left=255'); return false\">room</a></body>"),
                 server.url(QStringLiteral("/main.asp")));
        // Counted once the view itself is up, so a higher number later means a new window.
        const int before = QApplication::topLevelWidgets().size();
        // The engine draws into a child widget that takes the input and may appear only after the
        // page is loaded. The click has to go to that widget.
        QTRY_VERIFY(browser->view()->focusProxy());
        // The link is 200 pixels high and the body has no margin, so the point 100, 100 is on it.
        QTest::mouseClick(browser->view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
        QWidget *room = nullptr;
        // Each poll runs the lambda again and assigns its result. It gives null until there are
        // more top-level widgets than before and one besides the view is visible.
        QTRY_VERIFY(room = [&]() -> QWidget * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != browser->view() && QApplication::topLevelWidgets().size() > before)
                    return w;
            return nullptr;
        }());
        // This is the title of the test server's page, so the relative address in window.open was
        // resolved against the server and loaded.
        QTRY_COMPARE(room->windowTitle(), QStringLiteral("tiny"));
        room->close();
        // A closed window that was merely hidden would still be listed among the top-level
        // widgets, so the old count shows that it was deleted.
        QTRY_COMPARE(QApplication::topLevelWidgets().size(), before);
    }

    void successfulLoadCompletes()
    {
        TinyServer server;
        // The counterpart of the failure tests: the same kind of address, answered normally, gives
        // its completion and title and no error page.
        browser->navigate(server.url(QStringLiteral("/Quvaserver/Login.asp")));
        QTRY_VERIFY_WITH_TIMEOUT(events.completed.contains(server.url(QStringLiteral("/Quvaserver/Login.asp"))), 10000);
        QTRY_VERIFY(events.titles.contains(QStringLiteral("tiny")));
        QCOMPARE(events.errorPages(), 0);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestWebEngineBrowser)
#include "tst_webenginebrowser.moc"
