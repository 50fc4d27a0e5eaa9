#include "consolefixture.h"
#include "webenginetest.h"

// The console goes into the main page once per document: again after a
// reload, again while the script has not marked the page, never twice once
// it has.
class TestConsoleInjection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fragmentsInPlaceAndScriptStarted();
    void fragmentElementsInDocumentOrder_data();
    void fragmentElementsInDocumentOrder();
    void freshTitleAfterStartDoesNothing();
    void freshTitlesBeforeScriptRanInjectAgainWithOneCycle();
    void reloadInjectsAgainAndReportsTheClosedConsole();
    void missingPlaceholderEndsTheInjection_data();
    void missingPlaceholderEndsTheInjection();

private:
    int scriptElements() { return f.js(QStringLiteral("document.body.querySelectorAll('script').length")).toInt(); }
    ConsoleFixture f;
};

void TestConsoleInjection::initTestCase()
{
    QVERIFY(f.start());
    QVERIFY(f.waitForControllerIdle());
    // The controller met no failure on its way in (it would have said so and unloaded).
    QVERIFY2(f.dialogs.boxes.isEmpty(), qPrintable(f.dialogs.texts().join(QLatin1Char('\n'))));
    QVERIFY(!f.host.calls.contains(QStringLiteral("unload")));
}

void TestConsoleInjection::fragmentsInPlaceAndScriptStarted()
{
    QCOMPARE(f.injections(), 1);
    QCOMPARE(scriptElements(), 1);
    QCOMPARE(f.js(QStringLiteral("document.querySelectorAll('#checkJS').length")).toInt(), 1);
    QCOMPARE(f.js(QStringLiteral("document.getElementById('checkJS').parentNode.id")).toString(), QStringLiteral("uname"));
    QCOMPARE(f.js(QStringLiteral("document.getElementById('uname').textContent")).toString(), QStringLiteral("演示客服"));
    QCOMPARE(f.js(QStringLiteral("document.getElementById('ImgTx').getAttribute('src') === TXsrc")).toBool(), true);
    QCOMPARE(f.js(QStringLiteral("document.getElementById('inputinfo_len').textContent")).toString(), QStringLiteral("50"));
    // Start-up shows the visitors tab and marks "B1" as the active menu button.
    QCOMPARE(f.js(QStringLiteral("document.getElementById('invite').style.display")).toString(), QStringLiteral("block"));
    QCOMPARE(f.js(QStringLiteral("document.getElementById('online').style.display")).toString(), QStringLiteral("none"));
    QCOMPARE(f.js(QStringLiteral("document.getElementById('B1').className + ' ' + document.getElementById('B2').className")).toString(),
             QStringLiteral("menuclick menuimg"));
    QTRY_COMPARE_WITH_TIMEOUT(f.server.agent().value(QStringLiteral("state")).toInt(), 1, 5000);
}

void TestConsoleInjection::fragmentElementsInDocumentOrder_data()
{
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QStringList>("elements");
    QTest::newRow("header") << QStringLiteral("Dahead")
        << QStringList{"div#TX", "img#ImgTx", "div#TX_kuang", "img", "div#TX_info", "img", "span#uname",
                       "input#checkJS", "div#sta", "img", "img", "div#sta_menu", "table", "tbody", "tr", "td",
                       "div", "img", "div", "img", "div", "img", "div", "hr", "div", "img"};
    QTest::newRow("panel") << QStringLiteral("Maintd")
        << QStringList{"div#kf", "br", "span", "img", "img", "img", "table", "tbody", "tr", "th", "div#M2",
                       "div#M1", "tr", "td", "div#online", "div#invite", "div#web", "iframe#F",
                       "div#inputinfo", "form#inputinfo_form", "table", "tbody", "tr", "th#MoveEle",
                       "span#inputinfo_tt", "th", "img", "tr", "td", "textarea#info", "tr", "td",
                       "input#button2", "input#button", "input#button", "br", "span#inputinfo_len", "tr", "td"};
}

void TestConsoleInjection::fragmentElementsInDocumentOrder()
{
    QFETCH(QString, placeholder);
    QFETCH(QStringList, elements);
    const QString script = QStringLiteral(
        "(function (id) {"
        "  var seen = [];"
        "  document.getElementById(id).querySelectorAll('*').forEach(function (e) {"
        "    var row = e.tagName.toLowerCase();"
        "    if (e.parentNode.closest('#online, #invite')) return;"  // the lists are the script's
        "    seen.push(e.id ? row + '#' + e.id : row);"
        "  });"
        "  return seen;"
        "})(%1)").arg(ConsoleFixture::json(placeholder));
    QCOMPARE(f.js(script).toStringList(), elements);
}

void TestConsoleInjection::freshTitleAfterStartDoesNothing()
{
    const int before = f.injections();
    f.js(QStringLiteral("document.title = 'fresh'; document.title = 'FRESH again'"));
    QTRY_VERIFY(f.titles.endsWith(QStringLiteral("FRESH again")));
    // Both marker checks answered, and any injection they led to was started.
    QVERIFY(f.waitForControllerIdle());
    QCOMPARE(f.injections(), before);
    QCOMPARE(scriptElements(), 1);
}

void TestConsoleInjection::freshTitlesBeforeScriptRanInjectAgainWithOneCycle()
{
    // Two "fresh" titles whose marker checks both ran before the first
    // injection: the console goes in twice, as the client would do it.
    const int before = f.injections();
    const int scripts = scriptElements();
    const qsizetype firedBefore = f.firedCycles().size();
    f.js(QStringLiteral("document.getElementById('online').innerHTML = 'stale'"));
    f.injectConsole();
    f.injectConsole();
    QCOMPARE(f.injections(), before + 2);
    QTRY_COMPARE(scriptElements(), scripts + 2);
    QVERIFY(f.consoleRunning());
    QCOMPARE(f.js(QStringLiteral("document.querySelectorAll('#checkJS').length")).toInt(), 1);
    QVERIFY(f.js(QStringLiteral("document.getElementById('online').textContent")).toString() != QStringLiteral("stale"));

    // Every start cancelled the cycle of the one before: a single chain of
    // cycles, 3000 ms apart, one request per list in each.
    QCOMPARE(f.pendingCycles(), QList<int>{3000});
    f.server.clearRequests();
    for (int cycle = 1; cycle <= 2; ++cycle) {
        QTRY_VERIFY_WITH_TIMEOUT(f.firedCycles().size() >= cycle + firedBefore, 10000);
        QCOMPARE(f.pendingCycles(), QList<int>{3000});
    }
    QTRY_COMPARE(f.requestsFor(QStringLiteral("quvasyspage/quvainvitation.asp")).size(), 2);
    QCOMPARE(f.requestsFor(QStringLiteral("quvasyspage/quvaroomlist.asp")).size(), 2);
}

void TestConsoleInjection::reloadInjectsAgainAndReportsTheClosedConsole()
{
    const int before = f.injections();
    f.server.clearRequests();
    f.browser().refresh();
    QVERIFY(f.waitForConsole(before));
    QCOMPARE(f.injections(), before + 1);
    QCOMPARE(scriptElements(), 1);

    // The old console said goodbye (state 0) before the new one went on line.
    QStringList states;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        states.clear();
        for (const QJsonObject &r : f.requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp")))
            states << r["params"].toObject()["sta"].toString();
        return states.size() >= 2;
    }()), 5000);
    QCOMPARE(states, (QStringList{"0", "1"}));
}

void TestConsoleInjection::missingPlaceholderEndsTheInjection_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("headerWritten");
    QTest::newRow("Dahead") << QStringLiteral("Dahead") << false;
    QTest::newRow("Maintd") << QStringLiteral("Maintd") << true;
}

// The failing step ends the injection: what came before it stays, nothing
// after it runs, and the caller hears which element was missing.
void TestConsoleInjection::missingPlaceholderEndsTheInjection()
{
    QFETCH(QString, missing);
    QFETCH(bool, headerWritten);
    const int before = f.injections();
    f.browser().refresh();
    QVERIFY(f.waitForConsole(before));
    f.js(QStringLiteral("document.getElementById(%1).id = 'gone'; document.getElementById('Dahead') &&"
                        " (document.getElementById('Dahead').innerHTML = 'old header')").arg(ConsoleFixture::json(missing)));
    f.injectionErrors.clear();
    f.injectConsole();
    QTRY_COMPARE(f.injectionErrors.size(), 1);
    QVERIFY2(f.injectionErrors.first().contains(missing), qPrintable(f.injectionErrors.first()));
    QCOMPARE(scriptElements(), 1);
    if (headerWritten)
        QVERIFY(f.js(QStringLiteral("!!document.getElementById('Dahead').querySelector('#sta')")).toBool());
}

QUVA_WEBENGINE_TEST_MAIN(TestConsoleInjection)
#include "tst_consoleinjection.moc"
