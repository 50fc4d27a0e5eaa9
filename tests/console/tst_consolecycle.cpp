/*
 * Drives a running console page through one shared fixture and checks what comes out: title
 * signals, alerts, requests at the test server and the page's own styles and texts. A case usually
 * sets the server's state, acts by script or by Qt key and mouse events, then polls until the page
 * has caught up, since requests, timers and fades finish later. Page, server state and recorded
 * lists outlive a case, so cases clear what they count or take a baseline first. Qt Test runs the
 * slots in the order declared, and a case starts from what the previous one left behind.
 */
#include "consolefixture.h"
#include "webenginetest.h"

// The console over time: title signals across cycles, the polling cadence in
// each agent state, the status menu, the invitation dialog and the panel's
// tabs, driven through the page as the agent would.
class TestConsoleCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void titleSignalsFollowTheWaitingRoom();
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row added there.
    void unchangedAnswersWriteNothing_data();
    void unchangedAnswersWriteNothing();
    void logoutEntrySignalsLoginout();
    void fullStateKeepsOneChainOfCycles();
    void awayStopsCyclesUntilOnLine();
    void statusMenuFadesAndRefusesHaste();
    void invitationCounterAndSend();
    void invitationEnterSendsWholeText_data();
    void invitationEnterSendsWholeText();
    void invitationDefaultTextAndCentring();
    void tabsFrameAndMenuButtons();
    void dialogFollowsTheDrag();

private:
    // Counts from here are meaningful after f.server.clearRequests(); without it, requests of
    // earlier cases are in the list too.
    QList<QJsonObject> listRequests() { return f.requestsFor(QStringLiteral("quvasyspage/quvaroomlist.asp")); }
    QString text(const QString &id)
    {
        return f.js(QStringLiteral("document.getElementById(%1).textContent").arg(ConsoleFixture::json(id))).toString();
    }
    // Reads the inline style, not the computed one: a value that comes from a style sheet reads as
    // empty. Properties take their script spelling, such as paddingTop.
    QString style(const QString &id, const QString &property)
    {
        return f.js(QStringLiteral("document.getElementById(%1).style[%2]")
                        .arg(ConsoleFixture::json(id), ConsoleFixture::json(property))).toString();
    }
    // Raises a click event without press, move or release, so what hangs on those does not run;
    // dialogFollowsTheDrag() sends real mouse events for that reason.
    void clickId(const QString &id) { f.js(QStringLiteral("$(%1).click()").arg(ConsoleFixture::json(id))); }
    // The index counts from 0 over the entry divs in document order: 0 上线, 1 离开, 2 满员, 4 log out.
    // Index 3 is the div around the dividing line.
    void clickMenuEntry(int index)
    {
        f.js(QStringLiteral("document.querySelectorAll('#sta_menu td > div')[%1].click()").arg(index));
    }
    QList<QJsonObject> invitations() { return f.requestsFor(QStringLiteral("quvasyspage/quvasetgueststate.asp")); }
    // The status menu's fade has ended: the menu takes a click again.
    [[nodiscard]] bool waitForMenuFadeEnd()
    {
        // Gives false when the 5000 ms run out, so callers put it in QVERIFY. Clicking without
        // this wait can bring up the "too fast" alert that statusMenuFadesAndRefusesHaste()
        // provokes.
        return waitUntil([&] { return f.js(QStringLiteral("!Dtimer && aa === 0 && bb === 100")).toBool(); },
                                         5000);
    }
    // QWebEngineView hands its input to a child widget, its focus proxy. Key and mouse events must
    // go to that widget to reach the page, and it is looked up afresh for each use.
    QWidget *keyTarget() { return f.browser().view()->focusProxy(); }
    void typeIntoInfo(const QString &keys);
    static QJsonObject room(bool waiting);
    static QJsonObject visitor();
    ConsoleFixture f;
};

// A room waits when it has a guest but no agent. The id is the same both ways, so replacing
// room(true) by room(false) plays an agent entering that room.
QJsonObject TestConsoleCycle::room(bool waiting)
{
    return QJsonObject{{"id", "31"}, {"created", "2026-12-20 10:11:12"}, {"ip", "1.2.3.4"}, {"ipNote", "&nbsp"},
                       {"askedFor", "_none"}, {"guests", QJsonArray{"g1"}},
                       {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
}

QJsonObject TestConsoleCycle::visitor()
{
    return QJsonObject{{"ip", "5.6.7.8"}, {"label", "北京"}, {"ipClass", "常规IP"}, {"ipInfo", "北京市 电信"},
                       {"visits", "3"}, {"page", "/"}, {"state", "0"}};
}

void TestConsoleCycle::initTestCase()
{
    QVERIFY(f.start(QJsonObject{{"rooms", QJsonArray{}}, {"visitors", QJsonArray{visitor()}}}));
    // Typed keys need a focused page: the window becomes active first, then the view takes the
    // focus.
    f.browser().view()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.browser().view()));
    f.browser().view()->setFocus();
}

// Runs before each case and each data row. Alerts are cleared after the wait, so one raised while
// the old fade ends does not count against the next case. Titles and requests are left alone; a
// case that counts them clears them itself.
void TestConsoleCycle::init()
{
    // Let a fade from the previous case end before the menu is used again.
    QVERIFY(waitForMenuFadeEnd());
    f.alerts.clear();
}

void TestConsoleCycle::titleSignalsFollowTheWaitingRoom()
{
    f.server.setState(QJsonObject{{"rooms", QJsonArray{room(true)}}});
    f.titles.clear();
    f.call(QStringLiteral("main"));
    QTRY_COMPARE(f.titles.count(QStringLiteral("HaveKF")), 1);
    // Every cycle with a waiting room says so again.
    f.call(QStringLiteral("main"));
    QTRY_COMPARE(f.titles.count(QStringLiteral("HaveKF")), 2);
    QVERIFY(text(QStringLiteral("notice")).contains(QStringLiteral("有客户进入客服系统")));

    // The guest is still there but now has an agent, so nobody waits and the next cycle reports
    // the change.
    f.server.setState(QJsonObject{{"rooms", QJsonArray{room(false)}}});
    f.call(QStringLiteral("main"));
    QTRY_COMPARE(f.titles.count(QStringLiteral("KFLeft")), 1);
    // "KFLeft" is said once, not on every quiet cycle.
    const int shown = f.roomListsShown();
    f.call(QStringLiteral("main"));
    // A signal that fails to come can be judged only once the cycle is over. The baseline was
    // taken before main(), so this waits for a list shown by that cycle.
    QVERIFY(f.waitForRoomListsShown(shown));
    QCOMPARE(f.titles.count(QStringLiteral("KFLeft")), 1);
    QCOMPARE(f.titles.last(), QStringLiteral("KFLeft"));
}

void TestConsoleCycle::unchangedAnswersWriteNothing_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("a room waits") << true;
    QTest::newRow("no room waits") << false;
}

// The console polls all day; a cycle whose answers are those of the cycle
// before must leave the lists, the notice and the tabs untouched (every write
// costs the engine style, layout and mutation work, changed or not).
void TestConsoleCycle::unchangedAnswersWriteNothing()
{
    QFETCH(bool, waiting);
    // Both data rows serve two rooms, so the table has the same size either way and only the
    // waiting state differs.
    f.server.setState(QJsonObject{{"rooms", QJsonArray{room(waiting), room(false)}}, {"visitors", QJsonArray{visitor()}}});
    // Counts the answers the page has handled, and every write to what the
    // cycles render into once the answers above are shown.
    f.js(QStringLiteral(
        "window.quvaHandled = 0;"
        "window.quvaRenderers = [RenderRoomList, RenderVisitorList];"
        "RenderRoomList = function (a) { ++quvaHandled; return quvaRenderers[0](a); };"
        "RenderVisitorList = function (a) { ++quvaHandled; return quvaRenderers[1](a); };"
        "window.quvaWrites = [];"
        "window.quvaObserver = new MutationObserver(function (records) {"
        "  records.forEach(function (r) { quvaWrites.push(r.type + ' ' + (r.target.id || r.target.nodeName) + ' ' + (r.attributeName || '')); });"
        "});"));
    // The wrappers are in place before this cycle, so its answers count. They add to quvaHandled
    // before rendering, but the page runs one script at a time, so a query from here sees the new
    // count after the renderer has returned.
    f.call(QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(f.js(QStringLiteral("document.querySelectorAll('#online tr').length")).toInt() == 3
                                 && text(QStringLiteral("notice")).contains(QStringLiteral("有客户进入客服系统")) == waiting
                                 && f.js(QStringLiteral("quvaHandled")).toInt() >= 2, 5000);
    // Observing starts once the first answers are shown, so the expected initial writes stay out.
    // A mutation record arises even when an attribute is set to the value it already has, which is
    // how needless writes are caught.
    f.js(QStringLiteral(
        "['online', 'invite', 'notice', 'M1', 'M2'].forEach(function (id) {"
        "  quvaObserver.observe(document.getElementById(id),"
        "                       { subtree: true, childList: true, attributes: true, characterData: true });"
        "});"
        "quvaHandled = 0;"));
    // Each cycle brings two answers, rooms and visitors, so the third pass waits for a count of at
    // least 6. Waiting inside the loop finishes one cycle before the next is started; ">=" allows
    // for a cycle the page's own timer adds.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        f.call(QStringLiteral("main"));
        QTRY_VERIFY_WITH_TIMEOUT(f.js(QStringLiteral("quvaHandled")).toInt() >= 2 * cycle, 5000);
    }
    // Records not yet delivered to the callback would be lost by disconnect(), so takeRecords()
    // fetches them first. The original renderers go back in place for the cases that follow, and
    // the last expression is the script's result.
    const QStringList writes = f.js(QStringLiteral(
        "quvaObserver.takeRecords().forEach(function (r) { quvaWrites.push(r.type + ' ' + (r.target.id || r.target.nodeName)); });"
        "quvaObserver.disconnect();"
        "RenderRoomList = quvaRenderers[0]; RenderVisitorList = quvaRenderers[1];"
        "quvaWrites")).toStringList();
    QVERIFY2(writes.isEmpty(), qPrintable(writes.join(QLatin1String(", "))));
    // The title is not among the observed elements: with a room waiting it is written in unchanged
    // cycles too.
    if (waiting)
        QCOMPARE(f.titles.last(), QStringLiteral("HaveKF"));
}

void TestConsoleCycle::logoutEntrySignalsLoginout()
{
    f.titles.clear();
    clickMenuEntry(4);
    // The whole list is compared, so a further title signal would fail the case as well.
    QTRY_COMPARE(f.titles, QStringList{QStringLiteral("loginout")});
}

void TestConsoleCycle::fullStateKeepsOneChainOfCycles()
{
    // A finished cycle gives a known start: exactly one timer is armed, and its id is kept to
    // recognise it when it fires.
    const int shown = f.roomListsShown();
    f.call(QStringLiteral("main"));
    QVERIFY(f.waitForRoomListsShown(shown));
    const QList<int> running = f.pendingCycleIds();
    QCOMPARE(running.size(), 1);
    clickMenuEntry(2); // 满员, halfway through a cycle
    f.server.clearRequests();
    QTRY_COMPARE(f.server.agent()["state"].toInt(), 4);
    QVERIFY(text(QStringLiteral("Sta")).contains(QStringLiteral("满员")));
    QVERIFY(text(QStringLiteral("notice")).contains(QStringLiteral("满员状态")));

    // The cycle under way runs when it is due and takes the state's own timer
    // along: from then on one chain, one request per list in each cycle.
    QTRY_VERIFY_WITH_TIMEOUT(f.firedCycles().contains(running.first()), 5000);
    QCOMPARE(f.pendingCycles(), QList<int>{3000});
    // The baseline is taken after the running cycle has fired, so the wait below ends with the
    // second cycle since the requests were cleared.
    const qsizetype fired = f.firedCycles().size();
    QTRY_VERIFY_WITH_TIMEOUT(f.firedCycles().size() > fired, 5000);
    QCOMPARE(f.pendingCycles(), QList<int>{3000});
    // Two cycles have fired since clearRequests(), with one request per list in each, which makes
    // 2 and 2. A second chain of timers would add its own requests.
    QTRY_COMPARE(f.requestsFor(QStringLiteral("quvasyspage/quvainvitation.asp")).size(), 2);
    QCOMPARE(listRequests().size(), 2);
}

void TestConsoleCycle::awayStopsCyclesUntilOnLine()
{
    // With a room waiting, a cycle that ran in spite of the away state would give itself away by
    // "HaveKF".
    f.server.setState(QJsonObject{{"rooms", QJsonArray{room(true)}}});
    clickMenuEntry(1); // 离开
    QTRY_COMPARE(f.server.agent()["state"].toInt(), 2);
    QCOMPARE(f.js(QStringLiteral("document.body.style.filter")).toString(), QStringLiteral("grayscale(100%)"));
    QVERIFY(text(QStringLiteral("notice")).contains(QStringLiteral("离线状态下,将不能监控网站访问信息及接待客户!")));
    QVERIFY(text(QStringLiteral("Sta")).contains(QStringLiteral("离开")));

    // No cycle is armed: nothing polls while away, however long.
    f.server.clearRequests();
    f.titles.clear();
    QCOMPARE(f.pendingCycles(), QList<int>());
    QCOMPARE(listRequests().size(), 0);
    QVERIFY(!f.titles.contains(QStringLiteral("HaveKF")));

    QVERIFY(waitForMenuFadeEnd()); // the menu's fade from the click above
    // Cleared again so that the state request of the click below is the single one counted further
    // down.
    f.server.clearRequests();
    clickMenuEntry(0); // 上线
    // The first cycle is due one interval after the state was sent, not at once.
    QCOMPARE(f.pendingCycles(), QList<int>{3000});
    // 4500 ms cover the 3000 ms interval and leave 1500 ms for the answer and the title.
    QTRY_VERIFY_WITH_TIMEOUT(f.titles.contains(QStringLiteral("HaveKF")), 4500);
    const QList<QJsonObject> states = f.requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp"));
    const QList<QJsonObject> rooms = listRequests();
    QCOMPARE(states.size(), 1);
    QVERIFY(!rooms.isEmpty());
    QVERIFY(rooms.first()["time_ms"].toDouble() >= states.first()["time_ms"].toDouble());
    QCOMPARE(f.server.agent()["state"].toInt(), 1);
    // QString() compares equal to an empty string: the grey filter is gone from the inline style.
    QCOMPARE(f.js(QStringLiteral("document.body.style.filter")).toString(), QString());
    QVERIFY(text(QStringLiteral("notice")).contains(QStringLiteral("有客户进入客服系统")));
    // The server keeps its state between cases; without a waiting room, later cycles no longer
    // signal "HaveKF".
    f.server.setState(QJsonObject{{"rooms", QJsonArray{}}});
}

void TestConsoleCycle::statusMenuFadesAndRefusesHaste()
{
    clickId(QStringLiteral("sta"));
    // The menu is displayed at once, so this is a plain compare, while the opacity climbs by timer
    // and has to be polled.
    QCOMPARE(style(QStringLiteral("sta_menu"), QStringLiteral("display")), QStringLiteral("block"));
    QTRY_COMPARE(style(QStringLiteral("sta_menu"), QStringLiteral("opacity")), QStringLiteral("1"));
    clickId(QStringLiteral("sta"));
    QTRY_COMPARE(style(QStringLiteral("sta_menu"), QStringLiteral("display")), QStringLiteral("none"));
    QVERIFY(f.alerts.isEmpty());

    // The pictures inside the box open the menu like the box itself.
    QVERIFY(waitForMenuFadeEnd());
    // The click bubbles from the picture up to the box. The state is read after the fade, when
    // "block" means the menu has stayed open.
    f.js(QStringLiteral("document.querySelector('#sta img').click()"));
    QVERIFY(waitForMenuFadeEnd());
    QCOMPARE(style(QStringLiteral("sta_menu"), QStringLiteral("display")), QStringLiteral("block"));
    // Elsewhere in the top bar a click closes it at once.
    clickId(QStringLiteral("TX"));
    // No polling here: this way of closing skips the fade, so the style has changed by the time
    // the click returns.
    QCOMPARE(style(QStringLiteral("sta_menu"), QStringLiteral("display")), QStringLiteral("none"));
    QCOMPARE(f.js(QStringLiteral("MenuOn")).toInt(), 0);

    // An entry chosen during the fade-in: its state goes out, the closing is refused.
    f.server.clearRequests();
    clickId(QStringLiteral("sta"));
    // Follows the opening click without a wait, so it lands while the menu is still fading in.
    clickMenuEntry(0);
    QTRY_COMPARE(f.alerts, QStringList{QStringLiteral("不能操作过快")});
    QTRY_COMPARE(f.requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp")).size(), 1);
}

// Types into whatever has the focus in the page, so the caller focuses the text box first.
// toLatin1() turns characters outside Latin-1 into 0; Chinese text has to be set by script
// instead.
void TestConsoleCycle::typeIntoInfo(const QString &keys)
{
    for (const QChar ch : keys)
        QTest::keyClick(keyTarget(), ch.toLatin1());
}

void TestConsoleCycle::invitationCounterAndSend()
{
    QTRY_VERIFY(f.js(QStringLiteral("!!document.querySelector('#invite [data-console=invite]')")).toBool());
    // The box is emptied after the dialog has opened, because opening it with an empty box fills
    // in the default text.
    f.js(QStringLiteral("document.querySelector('#invite [data-console=invite]').click();"
                        "document.getElementById('info').value = ''; document.getElementById('info').focus()"));
    QCOMPARE(text(QStringLiteral("inputinfo_TT")), QStringLiteral("5.6.7.8"));
    QVERIFY(keyTarget());

    // The counter shows what is left of 50 characters: 49 typed leave 1, and the "b" below leaves
    // 0 without an alert.
    typeIntoInfo(QString(49, QLatin1Char('a')));
    QTRY_COMPARE(text(QStringLiteral("inputinfo_len")), QStringLiteral("1"));
    typeIntoInfo(QStringLiteral("b"));
    QTRY_COMPARE(text(QStringLiteral("inputinfo_len")), QStringLiteral("0"));
    QVERIFY(f.alerts.isEmpty());
    // The 51st character brings the alert and is dropped: the request checked below carries 49
    // times "a" and the "b", but no "c".
    typeIntoInfo(QStringLiteral("c"));
    QTRY_COMPARE(f.alerts, QStringList{QStringLiteral("输入字符过多")});
    QCOMPARE(text(QStringLiteral("inputinfo_len")), QStringLiteral("0"));

    f.server.clearRequests();
    f.js(QStringLiteral("document.getElementById('button2').click()"));
    // The dialog closes with the click itself; the request reaches the server later and is waited
    // for.
    QCOMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("display")), QStringLiteral("none"));
    QTRY_COMPARE(invitations().size(), 1);
    const QJsonObject params = invitations().first()["params"].toObject();
    QCOMPARE(params, (QJsonObject{{"ip", "5.6.7.8"}, {"sta", "1"}, {"info", QString(49, QLatin1Char('a')) + QLatin1Char('b')}}));
}

void TestConsoleCycle::invitationEnterSendsWholeText_data()
{
    QTest::addColumn<QString>("info");
    // These characters have a meaning in a query or form body: sent unencoded, "&" would end the
    // parameter and "+" would be read as a space.
    QTest::newRow("ampersand, hash, percent and Chinese") << QStringLiteral("您好 & 欢迎 #1 100% a+b=c?d");
    QTest::newRow("markup and quotes") << QStringLiteral("<b>'hi'</b> \"there\"");
}

void TestConsoleCycle::invitationEnterSendsWholeText()
{
    QFETCH(QString, info);
    // The text is set after showinvite(), which would otherwise have put the default into an empty
    // box.
    f.js(QStringLiteral("showinvite('5.6.7.8'); document.getElementById('info').value = %1;"
                        "document.getElementById('info').focus()").arg(ConsoleFixture::json(info)));
    f.server.clearRequests();
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    QTRY_COMPARE(invitations().size(), 1);
    QCOMPARE(invitations().first()["params"].toObject()["info"].toString(), info);
    QCOMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("display")), QStringLiteral("none"));
}

void TestConsoleCycle::invitationDefaultTextAndCentring()
{
    const QString defaultText = f.js(QStringLiteral("admin.DefaultInviteInfo")).toString();
    QVERIFY(!defaultText.isEmpty());
    f.js(QStringLiteral("document.getElementById('info').value = 'earlier text'; showinvite('5.6.7.8')"));
    // A text typed for an earlier invitation stays; " 默 认 " brings the default back.
    QCOMPARE(f.js(QStringLiteral("document.getElementById('info').value")).toString(), QStringLiteral("earlier text"));
    // The three buttons come in document order and two of them share the id "button", so the third
    // is picked by position.
    f.js(QStringLiteral("document.querySelectorAll('#inputinfo input')[2].click()"));
    QCOMPARE(f.js(QStringLiteral("document.getElementById('info').value")).toString(), defaultText);
    QCOMPARE(text(QStringLiteral("inputinfo_len")), QString::number(50 - defaultText.size()));
    const int cols = f.js(QStringLiteral("document.getElementById('info').cols")).toInt();
    // Rounds up to whole lines: with 20 columns, 41 characters give (41 + 19) / 20 = 3 lines. One
    // of the four rows is then free, and the padding is (4 - 3) * 6 = 6px.
    const int lines = (int(defaultText.size()) + cols - 1) / cols;
    QCOMPARE(style(QStringLiteral("info"), QStringLiteral("paddingTop")), QStringLiteral("%1px").arg(std::max(0, (4 - lines) * 6)));

    // Too long for four rows: the text starts at the top instead of above it.
    f.js(QStringLiteral("document.getElementById('info').value = 'x'.repeat(%1); setinfoincentor()").arg(cols * 5));
    // Five full lines would give (4 - 5) * 6 = -6. CSS rejects a negative padding and would keep
    // the previous one, so the value has to stop at 0.
    QCOMPARE(style(QStringLiteral("info"), QStringLiteral("paddingTop")), QStringLiteral("0px"));
    f.js(QStringLiteral("document.getElementById('info').value = ''; showinvite('5.6.7.8')"));
    QCOMPARE(f.js(QStringLiteral("document.getElementById('info').value")).toString(), defaultText);
    // The close picture hides the dialog.
    f.js(QStringLiteral("document.querySelector('#inputinfo img').click()"));
    QCOMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("display")), QStringLiteral("none"));
}

void TestConsoleCycle::tabsFrameAndMenuButtons()
{
    clickId(QStringLiteral("M1"));
    QCOMPARE(f.js(QStringLiteral("[$('M1').className, $('M2').className, $('online').style.display, $('invite').style.display].join()")).toString(),
             QStringLiteral("menu_down,menu_down1,block,none"));
    clickId(QStringLiteral("M2"));
    QCOMPARE(f.js(QStringLiteral("[$('M1').className, $('M2').className, $('online').style.display, $('invite').style.display].join()")).toString(),
             QStringLiteral("menu_down1,menu_down,none,block"));

    // The main page's menu buttons go through ChangeMenu and SetFrame.
    f.js(QStringLiteral("showinvite('5.6.7.8'); display('M1')"));
    // The dialog is open and the other tab is in front before this click, so the hidden dialog and
    // the visible "invite" list below are effects of the button.
    clickId(QStringLiteral("B2"));
    QCOMPARE(f.js(QStringLiteral("[$('kf').style.display, $('web').style.display, $('inputinfo').style.display,"
                                 " $('invite').style.display, $('B2').className, $('B1').className, OnMenu].join()")).toString(),
             QStringLiteral("none,block,none,block,menuclick,menuimg,B2"));
    // The src property gives the full address, whatever was assigned, so only its end is compared.
    QVERIFY(f.js(QStringLiteral("$('F').src")).toString().endsWith(QStringLiteral("QuvaSysPage/QuvaRecord.asp")));
    // Hovering the active button leaves it alone.
    f.call(QStringLiteral("ChangeMenu"), {QStringLiteral("over"), QStringLiteral("B2"), QStringLiteral("mouse_on")});
    QCOMPARE(f.js(QStringLiteral("$('B2').className")).toString(), QStringLiteral("menuclick"));

    clickId(QStringLiteral("B1"));
    QCOMPARE(f.js(QStringLiteral("[$('kf').style.display, $('web').style.display, $('F').src, OnMenu].join()")).toString(),
             QStringLiteral("block,none,about:blank,B1"));
}

void TestConsoleCycle::dialogFollowsTheDrag()
{
    f.js(QStringLiteral("showinvite('5.6.7.8')"));
    // The grip point lies 40 right of and 10 below the title cell's corner, rounded because QPoint
    // takes whole numbers.
    const QVariantMap grip = f.js(QStringLiteral(
        "(function () { var r = document.getElementById('MoveEle').getBoundingClientRect();"
        " return { x: Math.round(r.left + 40), y: Math.round(r.top + 10) }; })()")).toMap();
    const QPoint start(grip["x"].toInt(), grip["y"].toInt());
    // Cuts the "px" off: "120px" becomes 120. Both values are read before the press, as the base
    // for the distances checked below.
    const int left = style(QStringLiteral("inputinfo"), QStringLiteral("left")).chopped(2).toInt();
    const int top = style(QStringLiteral("inputinfo"), QStringLiteral("top")).chopped(2).toInt();

    QWidget *target = keyTarget();
    QTest::mouseMove(target, start);
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    // The press reaches the page asynchronously. Moves sent before the script has noted the dialog
    // in Obj would not drag it.
    QTRY_COMPARE(f.js(QStringLiteral("Obj")).toString(), QStringLiteral("inputinfo"));
    for (int step = 1; step <= 5; ++step) {
        // Built by hand so that the event says the left button is held during the move. The short
        // wait after it lets the page handle the steps one by one.
        QMouseEvent move(QEvent::MouseMove, start + QPoint(12 * step, 6 * step), target->mapToGlobal(start + QPoint(12 * step, 6 * step)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::qWait(20);
    }
    // Five steps of (12, 6) add up to (60, 30), the distance the dialog must have moved from its
    // starting place.
    QTRY_COMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("left")), QStringLiteral("%1px").arg(left + 60));
    QCOMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("top")), QStringLiteral("%1px").arg(top + 30));
    QCOMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("opacity")), QStringLiteral("0.6"));
    // Released where the last move ended, so the release adds no distance of its own.
    QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(60, 30));
    QTRY_COMPARE(f.js(QStringLiteral("Obj")).toString(), QString());
    QCOMPARE(style(QStringLiteral("inputinfo"), QStringLiteral("opacity")), QStringLiteral("1"));
}

QUVA_WEBENGINE_TEST_MAIN(TestConsoleCycle)
#include "tst_consolecycle.moc"
