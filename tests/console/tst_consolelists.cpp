/*
 * Feeds hand-written server answers to the console page's own list functions and checks the rows,
 * markup, title signal and notice that come out. Most tests put an answer in with `render`, which
 * also reads the list back, and compare the cells that `dataRows` picks out. The long-list tests
 * go through `startRoomList`, one render call and `expectWholeRoomList` instead, because such a
 * list is finished only after several tasks. All tests share one page and one fake server through
 * `f`, so a test that changes the server's answers, the window or the title has to leave or
 * prepare a known state.
 */
#include "consolefixture.h"
#include "webenginetest.h"

// The two lists as the console renders the server's answers: the real script
// in the real page, fed answers through its rendering functions (and once
// through the polling cycle), read back from the document.
class TestConsoleLists : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and the others in the order declared here; a slot ending in
    // `_data` is not a test but fills the table for the one of the same name.
    void initTestCase();
    void roomList_data();
    void roomList();
    void roomCellMarkup();
    void waitingRoomRaisesNoticeAndRoomsTab();
    void visitorList_data();
    void visitorList();
    void visitorCellMarkup_data();
    void visitorCellMarkup();
    void changedAnswerKeepsUnchangedRows_data();
    void changedAnswerKeepsUnchangedRows();
    void largeListIsBuiltOverSeveralTasks();
    void rewrittenListIsBuiltOverSeveralTasks_data();
    void rewrittenListIsBuiltOverSeveralTasks();
    void partRules_data();
    void partRules();
    void slowRowsMakeSmallerParts_data();
    void slowRowsMakeSmallerParts();
    void columnsHaveTheAutomaticWidths_data();
    void columnsHaveTheAutomaticWidths();
    void rowsLightUpUnderTheMouse();
    void answersArriveThroughThePollingCycle();
    void fieldsStayInertText_data();
    void fieldsStayInertText();
    void linksCarryFieldsWhole();
    void cellDataIsIsolated_data();
    void cellDataIsIsolated();

private:
    // Renders the answer and reads the list back in the same task, so that
    // no polling answer can come in between.
    QVariantMap render(const QString &function, const QString &listId, const QString &answer);
    // An empty room list with neither the title signal nor the notice; with
    // `shown`, that answer then shown whole.
    void startRoomList(const QString &shown);
    // Waits for a room list rendered in parts to show the whole answer, then
    // checks it against the table the answer makes in one go and that the
    // title signal and the notice came.
    void expectWholeRoomList(const QString &answer);
    // One page and server serve the whole class, so the document, the page's globals and the
    // server's answers carry over from test to test.
    ConsoleFixture f;
};

// An uncalled function expression: callers append the list id in brackets. Non-breaking spaces
// become plain blanks and the ends are trimmed, so expected cells can be typed as ordinary text.
// `pwned` is true if injected script set either the global or the title.
static const char readList[] = R"JS(
(function (listId) {
    function text(node) { return node.textContent.replace(/\u00a0/g, ' ').trim(); }
    var list = document.getElementById(listId);
    var rows = Array.from(list.querySelectorAll('tr')).map(function (row) {
        return Array.from(row.cells).map(text);
    });
    return { rows: rows, text: text(list), html: list.innerHTML, title: document.title,
             notice: document.getElementById('notice').innerHTML,
             pwned: typeof window.pwned !== 'undefined' || document.title === 'pwned' };
})
)JS";

QVariantMap TestConsoleLists::render(const QString &function, const QString &listId, const QString &answer)
{
    // Two statements in one script: the render call, then the reader, whose value is the result of
    // the whole. Both arguments go through `json`, so quotes and line breaks in an answer cannot
    // break the script.
    return f.js(function + QLatin1Char('(') + ConsoleFixture::json(answer) + QStringLiteral(");")
                + QString::fromLatin1(readList) + QLatin1Char('(') + ConsoleFixture::json(listId) + QLatin1Char(')'))
        .toMap();
}

// The cells of each row below the header. A list without a table has no rows at all and gives an
// empty result too, so callers that care check the header or the placeholder text separately.
static QList<QStringList> dataRows(const QVariantMap &list)
{
    QList<QStringList> rows;
    const QVariantList all = list.value(QStringLiteral("rows")).toList();
    // Row 0 is the header.
    for (qsizetype i = 1; i < all.size(); ++i)
        rows << all[i].toStringList();
    return rows;
}

void TestConsoleLists::initTestCase()
{
    // A failure in `initTestCase` makes Qt Test skip every test function, so none runs against a
    // page that did not start.
    QVERIFY(f.start());
}

using Rows = QList<QStringList>;

void TestConsoleLists::roomList_data()
{
    // `table` tells whether a table or the placeholder text is expected, which an empty `rows`
    // alone could not; `waiting` is whether some room in the answer has no agent.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("table");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<bool>("waiting");

    // The last cell reads the same in every room row, so `row` appends it to the six cells that
    // vary.
    const QStringList actions{"【进入】【清房间】【重进】"};
    auto row = [&](QStringList cells) { return cells + actions; };

    // The limit lies between three and four characters: a shorter answer gives the placeholder,
    // while "none" has no record and still gives the table with its header alone.
    QTest::newRow("empty") << QString() << false << Rows{} << false;
    QTest::newRow("3 characters") << QStringLiteral("a|b") << false << Rows{} << false;
    QTest::newRow("4 characters, no record") << QStringLiteral("none") << true << Rows{} << false;
    // The fields in order: room 12, the stamp, of which the part after the blank is shown
    // (10:11:12), the address, the note, the agent asked for, and the agents after "$". `&nbsp` as
    // note leaves the "查看" link beside the address, `_none` reads "全体", and nothing after "$"
    // makes the room a waiting one.
    QTest::newRow("waiting room, any agent")
        << QStringLiteral("1||12|2026-12-20 10:11:12|1.2.3.4|&nbsp|_none|g1$")
        << true << Rows{row({"1", "12", "10:11:12", "1.2.3.4 查看", "全体", "无客服"})} << true;
    // What follows "#" in the stamp is not shown, although it contains a further blank. A real
    // note takes the "查看" link away, and the first agent stands apart from the rest:
    // "1001,1002,1003" reads "1001 1002,1003".
    QTest::newRow("three agents, noted IP, agent asked for")
        << QStringLiteral("rooms||7|2026-12-20 09:00:01#x y|5.6.7.8|黑名单|1001|g1,g2$1001,1002,1003")
        << true << Rows{row({"1", "7", "09:00:01", "5.6.7.8", "1001", "1001 1002,1003"})} << false;
    // The text before the first "||" is no record, so the record after it gets number 1 and not 2.
    QTest::newRow("numbered from 1, leading piece ignored")
        << QStringLiteral("LEADING PIECE||3|2026-12-20 08:00:00|9.9.9.9|&nbsp|_none|g$1001"
                          "||4|2026-12-20 08:00:05|9.9.9.8|&nbsp|_none|g$1002")
        << true
        << Rows{row({"1", "3", "08:00:00", "9.9.9.9 查看", "全体", "1001"}),
                row({"2", "4", "08:00:05", "9.9.9.8 查看", "全体", "1002"})}
        << false;
    // A stamp without a blank is shown whole. Room 5 ends after its stamp: the address is empty
    // with the link still there, the agent asked for is blank instead of "全体", and the missing
    // agents count as none, so the room is waiting.
    QTest::newRow("stamp without blank, record cut short")
        << QStringLiteral("x||5|20261220||8|2026-12-20 10:00:00|1.1.1.1|&nbsp|_none|$")
        << true
        << Rows{row({"1", "5", "20261220", "查看", "", "无客服"}), row({"2", "8", "10:00:00", "1.1.1.1 查看", "全体", "无客服"})}
        << true;
}

void TestConsoleLists::roomList()
{
    QFETCH(QString, answer);
    QFETCH(bool, table);
    QFETCH(Rows, rows);
    QFETCH(bool, waiting);

    // The title starts as the waiting signal, so that "KFLeft" in the rows without a waiting room
    // can only come from this render and not from an earlier test.
    f.js(QStringLiteral("document.title = 'HaveKF'"));
    const QVariantMap list = render(QStringLiteral("RenderRoomList"), QStringLiteral("online"), answer);
    if (!table) {
        QCOMPARE(list[QStringLiteral("text")].toString(), QStringLiteral("-  无客户进入"));
        QCOMPARE(list[QStringLiteral("rows")].toList().size(), 0);
    } else {
        // `value(0)` gives an empty entry when there is no row, so a missing table fails the
        // comparison instead of reading past the end.
        QCOMPARE(list[QStringLiteral("rows")].toList().value(0).toStringList(),
                 (QStringList{"NO.", "房间ID", "创建时间", "客户IP", "邀请对象", "客服", "操作"}));
        QCOMPARE(dataRows(list), rows);
    }
    QVERIFY(!list[QStringLiteral("text")].toString().contains(QStringLiteral("LEADING")));
    // A list without a waiting room takes a standing "HaveKF" back.
    QCOMPARE(list[QStringLiteral("title")].toString(), waiting ? QStringLiteral("HaveKF") : QStringLiteral("KFLeft"));
}

void TestConsoleLists::roomCellMarkup()
{
    // The two records cover opposite cases: room 7 has a note and no agent, which gives the red
    // address and the red "无客服"; room 8 has no note and an agent, which gives the lookup link with
    // its tooltip.
    const QVariantMap list = render(QStringLiteral("RenderRoomList"), QStringLiteral("online"),
                                    QStringLiteral("x||7|2026-12-20 09:00:01|5.6.7.8|note|_none|g$"
                                                   "||8|2026-12-20 09:00:02|5.6.7.9|&nbsp|_none|g$1001"));
    const QString html = list[QStringLiteral("html")].toString();
    QVERIFY2(html.contains(QStringLiteral("<font color=\"red\"><bdi>5.6.7.8</bdi></font>")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<font color=\"red\">无客服</font>")));
    QVERIFY(html.contains(QStringLiteral("title=\"非法退出时，可以手动清除个人变量后，再进入该房间\"")));
    QVERIFY(html.contains(QStringLiteral("title=\"点击查看对方IP所属地\"")));
    // No row carries script text of its own beyond the hover class change.
    QVERIFY(!html.contains(QStringLiteral("onclick")));
}

void TestConsoleLists::waitingRoomRaisesNoticeAndRoomsTab()
{
    // The visitors tab is brought to the front first, so that finding the rooms tab there
    // afterwards proves a switch.
    f.call(QStringLiteral("display"), {QStringLiteral("M2")});
    const QVariantMap waiting = render(QStringLiteral("RenderRoomList"), QStringLiteral("online"),
                                       QStringLiteral("x||1|2026-12-20 10:00:00|1.1.1.1|&nbsp|_none|g$"));
    QVERIFY(waiting[QStringLiteral("notice")].toString().contains(QStringLiteral("有客户进入客服系统,请及时接待！")));
    // Three facts in one string: the room list is displayed, the visitor list is hidden, and the
    // rooms tab has the class of the pressed one.
    QCOMPARE(f.js(QStringLiteral("document.getElementById('online').style.display + ' '"
                                 "+ document.getElementById('invite').style.display + ' '"
                                 "+ document.getElementById('M1').className")).toString(),
             QStringLiteral("block none menu_down"));

    // The same room, now with agent 1001 after "$": nothing waits any more, so both signals must
    // be taken back.
    const QVariantMap taken = render(QStringLiteral("RenderRoomList"), QStringLiteral("online"),
                                     QStringLiteral("x||1|2026-12-20 10:00:00|1.1.1.1|&nbsp|_none|g$1001"));
    QCOMPARE(taken[QStringLiteral("title")].toString(), QStringLiteral("KFLeft"));
    // An empty notice is a single non-breaking space, which `innerHTML` writes out as `&nbsp;`.
    QCOMPARE(taken[QStringLiteral("notice")].toString(), QStringLiteral("&nbsp;"));
}

void TestConsoleLists::visitorList_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("table");
    QTest::addColumn<Rows>("rows");

    // The visitor list draws its line between five and six characters, not between three and four
    // as the room list does.
    QTest::newRow("5 characters") << QStringLiteral("abcde") << false << Rows{};
    QTest::newRow("6 characters") << QStringLiteral("abcdef") << true << Rows{};
    QTest::newRow("home page, numbered from 1")
        << QStringLiteral("LEADING||5.6.7.8|北京#常规IP#北京市 电信#3|-|/|-|0||5.6.7.9|上海#注意#上海市#12|-|\\|-|2")
        << true
        << Rows{{"1", "北京5.6.7.8", "3", "首页", "邀请", "·未邀请", "北京市 电信"},
                {"2", "上海5.6.7.9", "12", "首页", "邀请", "·已接受", "上海市"}};
    // "/shop/products/list.asp" has 23 characters, so the label ends after "?p". Only the label is
    // cut; the whole address in the link is checked in `visitorCellMarkup`.
    QTest::newRow("page label cut to 25 characters")
        << QStringLiteral("x||1.1.1.1|a#b#c#1|-|/shop/products/list.asp?page=12&sort=price|-|1")
        << true << Rows{{"1", "a1.1.1.1", "1", "/shop/products/list.asp?p", "邀请", "·邀请中", "c"}};
    // Missing fields leave their cells blank, the state included, while the invite action is still
    // offered.
    QTest::newRow("record cut short")
        << QStringLiteral("x||2.2.2.2|广州") << true << Rows{{"1", "广州2.2.2.2", "", "", "邀请", "", ""}};
}

void TestConsoleLists::visitorList()
{
    QFETCH(QString, answer);
    QFETCH(bool, table);
    QFETCH(Rows, rows);

    const QVariantMap list = render(QStringLiteral("RenderVisitorList"), QStringLiteral("invite"), answer);
    if (!table) {
        QCOMPARE(list[QStringLiteral("text")].toString(), QStringLiteral("-  无客户浏览"));
        // With the placeholder there is no header or row left to compare.
        return;
    }
    QCOMPARE(list[QStringLiteral("rows")].toList().value(0).toStringList(),
             (QStringList{"NO.", "客户IP", "访问次数", "访问页面", "操作", "状态", "IP信息"}));
    QCOMPARE(dataRows(list), rows);
    QVERIFY(!list[QStringLiteral("text")].toString().contains(QStringLiteral("LEADING")));
}

// The class chooses the icon and the state chooses text and colour, independently of each other.
// The last row shows an unknown class falling back to the icon of "常规IP".
void TestConsoleLists::visitorCellMarkup_data()
{
    QTest::addColumn<QString>("ipClass");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<QString>("stateColour");

    QTest::newRow("常规IP, 0") << "常规IP" << "0" << "images/dian/0.gif" << "·未邀请" << "gray";
    QTest::newRow("注意, 1") << "注意" << "1" << "images/dian/1.gif" << "·邀请中" << "#FF9900";
    QTest::newRow("禁止访问客服, 2") << "禁止访问客服" << "2" << "images/dian/2.gif" << "·已接受" << "#009900";
    QTest::newRow("other class, 3") << "未知" << "3" << "images/dian/0.gif" << "·已拒绝" << "red";
}

void TestConsoleLists::visitorCellMarkup()
{
    QFETCH(QString, ipClass);
    QFETCH(QString, state);
    QFETCH(QString, icon);
    QFETCH(QString, stateText);
    QFETCH(QString, stateColour);

    // Giving both values to one `arg` call fills the placeholders in a single pass, so a "%"
    // inside a value would not be taken for a placeholder.
    const QString answer = QStringLiteral("x||3.3.3.3|杭州#%1#浙江 联通#4|-|/news/a.html|-|%2").arg(ipClass, state);
    f.js(QStringLiteral("RenderVisitorList(%1)").arg(ConsoleFixture::json(answer)));
    // Index 1 is the first record, after the header. Attributes are read with `getAttribute` where
    // the text as written matters: the `href` property would give the address resolved against the
    // page's own.
    const QVariantMap row = f.js(QStringLiteral(
        "(function () {"
        "  var row = document.getElementById('invite').querySelectorAll('tr')[1];"
        "  var icon = row.cells[0].querySelector('img');"
        "  var page = row.cells[3];"
        "  var link = page.querySelector('a');"
        "  var font = row.cells[5].querySelector('font');"
        "  return { icon: icon.getAttribute('src'), size: icon.getAttribute('width') + 'x' + icon.getAttribute('height'),"
        "           cellId: page.id, reValue: page.getAttribute('re_value'), href: link.getAttribute('href'),"
        "           target: link.target, title: link.title, stateText: font.textContent, colour: font.color };"
        "})()")).toMap();
    QCOMPARE(row["icon"].toString(), icon);
    // Each attribute is "11px" with its unit, joined here by an "x".
    QCOMPARE(row["size"].toString(), QStringLiteral("11pxx11px"));
    // The page cell's id is "web" followed by the visitor's address.
    QCOMPARE(row["cellId"].toString(), QStringLiteral("web3.3.3.3"));
    QCOMPARE(row["reValue"].toString(), QStringLiteral("\u00a0\u00a0访问次数：4\u00a0\u00a0访问页:/news/a.html"));
    QCOMPARE(row["href"].toString(), QStringLiteral("/news/a.html"));
    QCOMPARE(row["target"].toString(), QStringLiteral("_blank"));
    QCOMPARE(row["title"].toString(), QStringLiteral("/news/a.html"));
    QCOMPARE(row["stateText"].toString(), stateText);
    QCOMPARE(row["colour"].toString(), stateColour);
}

// Each row is a series of answers shown one after the other, so that every answer meets the list
// left by the one before it.
void TestConsoleLists::changedAnswerKeepsUnchangedRows_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("listId");
    QTest::addColumn<QStringList>("answers");

    // The records differ in what decides their markup: `r1` has an agent, `r2` waits, `r3` has a
    // note and two agents; the visitors differ in class, page and state.
    const QString r1 = QStringLiteral("1|2026-12-20 10:00:01|1.1.1.1|&nbsp|_none|g$1001");
    const QString r2 = QStringLiteral("2|2026-12-20 10:00:02|1.1.1.2|&nbsp|_none|g$");
    const QString r3 = QStringLiteral("3|2026-12-20 10:00:03|1.1.1.3|note|1001|g$1001,1002");
    const QString v1 = QStringLiteral("5.5.5.1|北京#常规IP#电信#1|-|/|-|0");
    const QString v2 = QStringLiteral("5.5.5.2|上海#注意#联通#2|-|/a.html|-|1");
    const QString v3 = QStringLiteral("5.5.5.3|广州#禁止访问客服#移动#3|-|\\|-|2");
    auto answer = [](const QStringList &records) { return QStringLiteral("n||") + records.join(QStringLiteral("||")); };

    // The series goes from three rooms to two in another order, then to four with `r2` twice. "no"
    // is under the four-character limit and replaces the table by the placeholder, so the last
    // answer has to build a table again.
    QTest::newRow("rooms: one leaves, one comes, order changes")
        << "RenderRoomList" << "online"
        << QStringList{answer({r1, r2, r3}), answer({r3, r1}), answer({r2, r3, r1, r2}), QStringLiteral("no"), answer({r1})};
    // Rows of records that left take the place of new records of the same kind.
    QTest::newRow("rooms: every record replaced")
        << "RenderRoomList" << "online"
        << QStringList{answer({r1, r2, r3}),
                       answer({QStringLiteral("9|2026-12-21 11:00:09|2.2.2.9|&nbsp|_none|h$1003"),
                               QStringLiteral("<8>|2026-12-21 11:00:08#x|2.2.2.&|a&b|<1002>|h$1002,<1001>,1003"),
                               QStringLiteral("7|2026-12-21 11:00:07|2.2.2.7|&nbsp|1001|h$")}),
                       answer({r3, r2, r1})};
    // The middle answer puts markup characters, quotes, an address with "&" and a page name long
    // enough to be cut into rows that showed plain values, and the last answer brings the old
    // records back in another order.
    QTest::newRow("visitors: every record replaced")
        << "RenderVisitorList" << "invite"
        << QStringList{answer({v1, v2, v3}),
                       answer({QStringLiteral("6.6.6.1|<b>&#常规IP#'电信'#10|-|/news?a=1&b=2|-|0"),
                               QStringLiteral("6.6.6.2|深圳#注意#联通#22|-|/|-|1"),
                               QStringLiteral("6.6.6.3|杭州#禁止访问客服#移动#3|-|/长长长长长长长长长长长长长长长长长长长长长长长长长长长长.html|-|2")}),
                       answer({v3, v1, v2})};
    // The replacement changes the state at the end of `v3` from 2 to 3 and nothing else, so one
    // record changes between neighbours that stay as they were.
    QTest::newRow("visitors: first leaves, duplicates, one changes")
        << "RenderVisitorList" << "invite"
        << QStringList{answer({v1, v2, v3}), answer({v2, v3}), answer({v2, v2, v3, v1}),
                       answer({v2, QString(v3).replace(QStringLiteral("|2"), QStringLiteral("|3")), v1}), answer({v1})};
}

// Rows of unchanged records are kept from one answer to the next; whatever
// the list went through, it must read exactly as if built from the answer alone.
void TestConsoleLists::changedAnswerKeepsUnchangedRows()
{
    QFETCH(QString, function);
    QFETCH(QString, listId);
    QFETCH(QStringList, answers);

    // The page keeps what each list shows in a global object of its own; the script below needs
    // its name to make the page forget it.
    const QString shown = function == QLatin1String("RenderRoomList") ? QStringLiteral("RoomListShown")
                                                                      : QStringLiteral("VisitorListShown");
    // Rows already in the list are marked with a property, which stays with the element but does
    // not show in `innerHTML`, so counting kept rows does not disturb the comparison. After the
    // incremental render both the remembered state and the markup are cleared; with either left,
    // the second render would not start from nothing. Its result is also what the next answer
    // starts from.
    const QString compare = QStringLiteral(
        "(function (render, listId, shownName, answer) {"
        "  var list = document.getElementById(listId);"
        "  var before = Array.from(list.querySelectorAll('tr'));"
        "  before.forEach(function (row) { row.quvaKept = true; });"
        "  window[render](answer);"
        "  var kept = Array.from(list.querySelectorAll('tr')).filter(function (row) { return row.quvaKept; }).length;"
        "  var incremental = list.innerHTML;"
        "  window[shownName] = {};"
        "  list.innerHTML = '';"
        "  window[render](answer);"
        "  return { same: incremental === list.innerHTML, kept: kept, incremental: incremental, built: list.innerHTML };"
        "})(%1, %2, %3, %4)");
    // The first answer of a series must not find rows or remembered state from an earlier test.
    f.js(QStringLiteral("%1 = {}; document.getElementById(%2).innerHTML = ''").arg(shown, ConsoleFixture::json(listId)));
    int keptSomewhere = 0;
    for (const QString &answer : answers) {
        const QVariantMap result = f.js(compare.arg(ConsoleFixture::json(function), ConsoleFixture::json(listId),
                                                    ConsoleFixture::json(shown), ConsoleFixture::json(answer))).toMap();
        // On a mismatch the message gives the answer, then the list as updated, then the list as
        // built anew.
        QVERIFY2(result["same"].toBool(), qPrintable(answer + QLatin1Char('\n') + result["incremental"].toString()
                                                     + QLatin1Char('\n') + result["built"].toString()));
        keptSomewhere += result["kept"].toInt();
    }
    // Kept rows are summed over the series because a single answer may rightly keep none, such as
    // the first one or the one after a placeholder. Without this check a page that rebuilt the
    // list each time would pass.
    QVERIFY(keptSomewhere > 0);
}

static QString roomAnswer(int first, int count, bool lastWaits)
{
    QStringList records;
    for (int i = 0; i < count; ++i)
        records << QStringLiteral("%1|2026-12-20 10:00:01|1.1.%2.%3|&nbsp|_none|g$%4")
                       .arg(first + i).arg(i / 256).arg(i % 256)
                       .arg(lastWaits && i == count - 1 ? QString() : QStringLiteral("1001"));
    return QStringLiteral("n||") + records.join(QStringLiteral("||"));
}

void TestConsoleLists::startRoomList(const QString &shown)
{
    // Title and notice go back to their quiet state, so that the signals checked later come from
    // the answer under test. `RoomListShown` is replaced here, so a test that presets something in
    // it has to do so after this call.
    f.js(QStringLiteral("RoomListShown = {}; document.getElementById('online').innerHTML = '';"
                        "document.title = 'KFLeft'; SetNotice('&nbsp;')"));
    if (shown.isEmpty())
        return;
    f.js(QStringLiteral("RenderRoomList(%1)").arg(ConsoleFixture::json(shown)));
    // Each record follows a "||", so the separators count the records; one more is the header.
    const int rows = int(shown.count(QStringLiteral("||"))) + 1;
    // A failing check inside this helper returns from the helper only; the test is marked as
    // failed but its caller goes on.
    QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.querySelectorAll('#online tr').length")).toInt(), rows, 5000);
}

void TestConsoleLists::expectWholeRoomList(const QString &answer)
{
    const int rows = int(answer.count(QStringLiteral("||"))) + 1; // the header row and one per record
    QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.querySelectorAll('#online tr').length")).toInt(), rows, 5000);
    // Polled as well, because the last row being there does not say that the signals have been
    // given yet.
    QTRY_COMPARE(f.js(QStringLiteral("document.title")).toString(), QStringLiteral("HaveKF"));
    QVERIFY(f.js(QStringLiteral("document.getElementById('notice').textContent")).toString()
                .contains(QStringLiteral("有客户进入客服系统")));
    // The expected table comes from the page's own header and row functions, numbered from 1 with
    // the leading piece dropped. It is passed through an element's `innerHTML`, so both sides are
    // compared as the browser writes them out and not as the source text was spelled.
    QVERIFY(f.js(QStringLiteral(
        "(function (answer) {"
        "  var whole = document.createElement('div');"
        "  whole.innerHTML = RoomListKind.head"
        "    + answer.split('||').slice(1).map(function (r, i) { return RoomRow(i + 1, r).html; }).join('') + '</table>';"
        "  return whole.innerHTML === document.getElementById('online').innerHTML;"
        "})(%1)").arg(ConsoleFixture::json(answer))).toBool());
}

// A long list is built a part at a time so that the page stays responsive;
// the notice and the title signal wait until the list shows every record.
void TestConsoleLists::largeListIsBuiltOverSeveralTasks()
{
    // 450 records are more than two of the largest parts, which `partRules` puts at 200 rows, and
    // the only waiting room is the last of them.
    const QString answer = roomAnswer(100, 450, true);
    // A polling cycle in between brings the same answer.
    f.server.setRaw(QStringLiteral("roomlist"), answer);
    startRoomList(QString());
    const QString rows = QStringLiteral("document.querySelectorAll('#online tr').length");
    // Rendering and reading share one script, so no later part can run before the rows are
    // counted. The brackets around the braces make them an object; without them they would be read
    // as a block.
    const QVariantMap first = f.js(QStringLiteral("RenderRoomList(%1); ({ rows: %2, title: document.title,"
                                                  "  notice: document.getElementById('notice').textContent })")
                                       .arg(ConsoleFixture::json(answer), rows)).toMap();
    // More than the header but fewer than all 451 rows: the first part is shown at once and the
    // rest is still to come.
    QVERIFY2(first["rows"].toInt() > 1 && first["rows"].toInt() < 451, qPrintable(first["rows"].toString()));
    QCOMPARE(first["title"].toString(), QStringLiteral("KFLeft"));
    // The notice is still the empty one, although the answer contains a waiting room.
    QCOMPARE(first["notice"].toString(), QStringLiteral("\u00a0"));

    expectWholeRoomList(answer);
    // The server goes back to an empty answer for the tests that follow.
    f.server.setRaw(QStringLiteral("roomlist"), QString());
}


void TestConsoleLists::rewrittenListIsBuiltOverSeveralTasks_data()
{
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("window shown") << true;
    // A hidden page has no frames to wait for.
    QTest::newRow("window hidden") << false;
}

// A list whose every record changes rewrites its rows a part at a time too,
// after each frame; the notice and the title signal wait for the last part.
void TestConsoleLists::rewrittenListIsBuiltOverSeveralTasks()
{
    QFETCH(bool, windowShown);
    // The old rooms are 100 to 549 and the new ones 5000 to 5449, so a number below 5000 is enough
    // to recognise a row that was not rewritten.
    const QString before = roomAnswer(100, 450, false);
    const QString after = roomAnswer(5000, 450, true);
    const QString rows = QStringLiteral("document.querySelectorAll('#online tr').length");
    // The server gives what the test is showing, so a polling cycle during the set-up does not
    // change the list.
    f.server.setRaw(QStringLiteral("roomlist"), before);
    startRoomList(before);
    if (!windowShown)
        f.browser().view()->hide();
    // Runs on every way out, also when a failed check returns early, so that later tests do not
    // find the window hidden.
    auto showAgain = qScopeGuard([this] { f.browser().view()->show(); });

    // Switched before rendering: a polling cycle that starts while the parts are still being shown
    // must not bring the old answer back.
    f.server.setRaw(QStringLiteral("roomlist"), after);
    const QVariantMap first = f.js(QStringLiteral(
        "RenderRoomList(%1);"
        "({ rows: %2, title: document.title, notice: document.getElementById('notice').textContent,"
        "   firstRoom: document.querySelector('#online tr:nth-child(2) td:nth-child(2)').textContent,"
        "   oldRooms: Array.from(document.querySelectorAll('#online tr')).slice(1).some(function (row) {"
        "     return Number(row.cells[1].textContent) < 5000; }) })")
                                   .arg(ConsoleFixture::json(after), rows)).toMap();
    // The list held 451 rows before this call, so a smaller number means that the old rows still
    // to be rewritten were taken out and not left standing below the new ones.
    QVERIFY2(first["rows"].toInt() > 1 && first["rows"].toInt() < 451, qPrintable(first["rows"].toString()));
    // The new answer from the top; no row of the old one in between.
    QCOMPARE(first["firstRoom"].toString(), QStringLiteral("5000"));
    QVERIFY(!first["oldRooms"].toBool());
    QCOMPARE(first["title"].toString(), QStringLiteral("KFLeft"));
    QCOMPARE(first["notice"].toString(), QStringLiteral("\u00a0"));

    expectWholeRoomList(after);
    f.server.setRaw(QStringLiteral("roomlist"), QString());
}

void TestConsoleLists::partRules_data()
{
    // Each expression is a script giving one number. They call the rules directly with chosen
    // times, so the results depend neither on the machine's speed nor on the document.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");

    // A part from 0 ms, with 0.5 ms of layout per row: 10 ms of script
    // gone, 58 rows leave room for one more (10 + 59 * 0.5 < 40), 59 do not.
    const QString part = QStringLiteral("(function (made, now) { var p = new ListPart(0, { script: 0.1, layout: 0.5 });"
                                        " p.made = made; return p.more(now) ? 1 : 0; })");
    // The two rows sit on either side of the limit: with 59 rows made, 10 + 60 * 0.5 is exactly
    // 40, which no longer counts as below 40.
    QTest::newRow("room for another row") << part + QStringLiteral("(58, 10)") << 1.0;
    QTest::newRow("rows and layout fill the task") << part + QStringLiteral("(59, 10)") << 0.0;
    // The 20th row is allowed even after 1000 ms; otherwise a slow machine might show a list one
    // row at a time or not get on at all.
    QTest::newRow("at least a few rows, however slow") << part + QStringLiteral("(19, 1000)") << 1.0;
    // With rows that cost nothing the time would never run out, so 200 rows end the part.
    QTest::newRow("at most a bounded part, however fast")
        << QStringLiteral("(function () { var p = new ListPart(0, { script: 0, layout: 0 }); p.made = 200; return p.more(0) ? 1 : 0; })()")
        << 0.0;
    const QString parse = QStringLiteral("(function (script, layout) { return new ListPart(0, { script: script, layout: layout }).rowsToParse(10); })");
    // With 10 ms gone of 40, rows of 0.1 + 0.4 ms give 30 / 0.5 = 60.
    QTest::newRow("rows parsed at once fill the task") << parse + QStringLiteral("(0.1, 0.4)") << 60.0;
    // 30 / 5.1 would be fewer than six rows; the lower bound of 20 applies.
    QTest::newRow("rows parsed at once, slow") << parse + QStringLiteral("(0.1, 5)") << 20.0;
    // 30 / 0.02 would be 1500 rows; the upper bound of 200 applies.
    QTest::newRow("rows parsed at once, fast") << parse + QStringLiteral("(0.01, 0.01)") << 200.0;

    // Learnt from 0.25 ms a row: halfway to what a part shows.
    const QString learn = QStringLiteral("(function (rows, ms) { var shown = { rowCost: { script: 0.1, layout: 0.25 } };"
                                         " LearnRowCost(shown, 'layout', rows, ms); return shown.rowCost.layout; })");
    // 5 ms for 100 rows is 0.05 a row, and halfway between 0.25 and 0.05 is 0.15.
    QTest::newRow("cheaper rows") << learn + QStringLiteral("(100, 5)") << 0.15;
    // 5 ms for 50 rows is 0.1 a row, which gives 0.175: a small part may lower the estimate. The
    // next row shows that it may not raise it, as 25 ms for 50 rows would be 0.5 a row and the
    // estimate stays at 0.25.
    QTest::newRow("cheaper rows, from a small part") << learn + QStringLiteral("(50, 5)") << 0.175;
    // A small part's frame is mostly what any frame costs.
    QTest::newRow("dearer rows, from a small part") << learn + QStringLiteral("(50, 25)") << 0.25;
    // 0.4 a row from 100 rows is accepted, and halfway from 0.25 is 0.325.
    QTest::newRow("dearer rows, from a large part") << learn + QStringLiteral("(100, 40)") << 0.325;
    // 10 ms a row is taken as 0.5: a frame held up by something else does
    // not shrink the parts to the smallest.
    QTest::newRow("a frame held up") << learn + QStringLiteral("(100, 1000)") << 0.375;
    // 1 ms for 10 rows would be 0.1 a row, yet so small a part changes nothing.
    QTest::newRow("too few rows to tell") << learn + QStringLiteral("(10, 1)") << 0.25;
    // A null time means that no frame was measured, and the estimate stays.
    QTest::newRow("hidden page, no frame") << learn + QStringLiteral("(100, null)") << 0.25;
}

// How much of a long list one task builds: as much as fits in the task's
// time with the layout its rows will cost, within fixed bounds.
void TestConsoleLists::partRules()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    // `QCOMPARE` compares doubles with a small relative tolerance, which the averaged costs need
    // because values such as 0.15 have no exact binary form.
    QCOMPARE(f.js(expression).toDouble(), expected);
}

// `fromEmpty` chooses between building new rows and rewriting those of an earlier answer, two
// paths that must both keep to the size of a part.
void TestConsoleLists::slowRowsMakeSmallerParts_data()
{
    QTest::addColumn<bool>("fromEmpty");
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("list built") << true << true;
    QTest::newRow("list rewritten") << false << true;
    // Nothing is laid out while the page is hidden.
    QTest::newRow("list built, window hidden") << true << false;
    QTest::newRow("list rewritten, window hidden") << false << false;
}

// Rows that the engine was slow to lay out make the next parts smaller, down
// to the smallest part, while the page is shown; the list still comes whole,
// with its signals at the end.
void TestConsoleLists::slowRowsMakeSmallerParts()
{
    QFETCH(bool, fromEmpty);
    QFETCH(bool, windowShown);
    const QString before = roomAnswer(100, 450, false);
    const QString after = roomAnswer(5000, 450, true);
    const QString rows = QStringLiteral("document.querySelectorAll('#online tr').length");
    f.server.setRaw(QStringLiteral("roomlist"), before);
    startRoomList(fromEmpty ? QString() : before);
    if (!windowShown)
        f.browser().view()->hide();
    auto showAgain = qScopeGuard([this] { f.browser().view()->show(); });
    // The page's own view of its visibility decides how parts are sized, so the test waits until
    // the page reports the state asked for before it renders.
    QVERIFY(waitUntil([&] { return f.js(QStringLiteral("document.visibilityState")).toString()
                                   == QLatin1String(windowShown ? "visible" : "hidden"); }, 5000));
    f.server.setRaw(QStringLiteral("roomlist"), after);
    // The cost is preset after `startRoomList`, which replaces the object holding it, and in the
    // same script as the render, so no frame can change the estimate in between.
    const int first = f.js(QStringLiteral("RoomListShown.rowCost = { script: 0.1, layout: 5 };"
                                          "RenderRoomList(%1); %2").arg(ConsoleFixture::json(after), rows)).toInt();
    // At 5.1 ms a row, 40 ms would hold seven rows, so a shown page falls to the smallest part:
    // the header and 20 rows. A hidden page leaves the layout cost out and must get further in its
    // first part.
    if (windowShown)
        QCOMPARE(first, 1 + 20);
    else
        QVERIFY2(first > 1 + 20 && first < 451, qPrintable(QString::number(first)));
    expectWholeRoomList(after);
    f.server.setRaw(QStringLiteral("roomlist"), QString());
}

static QString visitorAnswer(int count, int wideAt)
{
    static const QStringList cities{"北京", "乌鲁木齐", "呼和浩特", "上海", "石家庄", "哈尔滨", "广州"};
    QStringList records;
    for (int i = 0; i < count; ++i) {
        const QString info = i == wideAt ? QStringLiteral("新疆维吾尔自治区 乌鲁木齐市 中国联合网络通信集团有限公司 骨干网")
                                         : QStringLiteral("%1市 电信 <%2>").arg(cities[i % cities.size()]).arg(i % 13);
        // Place and information go in with one `arg` call, while the numbers are filled in one by
        // one, each taking the lowest placeholder left.
        records << QStringLiteral("10.%1.%2.%3|%4#常规IP#%5#%6|-|/list.asp?id=%7|-|%8")
                       .arg(i % 3 ? 1 : 100).arg(i / 256).arg(i % 256)
                       .arg(cities[(i * 3) % cities.size()], info).arg(i % 40 + 1).arg(i).arg(i % 4);
    }
    return QStringLiteral("n||") + records.join(QStringLiteral("||"));
}

void TestConsoleLists::columnsHaveTheAutomaticWidths_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("listId");
    QTest::addColumn<QStringList>("answers");

    // The widest record comes, takes another place, and leaves again.
    QTest::newRow("visitors") << QStringLiteral("RenderVisitorList") << QStringLiteral("invite")
                              << QStringList{visitorAnswer(300, -1), visitorAnswer(300, 7), visitorAnswer(301, 250),
                                             visitorAnswer(300, -1)};
    // The numbers run from 7 to 126, then from 99990 to 100109, then from 7 to 9: the room column
    // has to widen for six digits and keep that width when three short rows are left.
    QTest::newRow("rooms") << QStringLiteral("RenderRoomList") << QStringLiteral("online")
                           << QStringList{roomAnswer(7, 120, false), roomAnswer(99990, 120, true), roomAnswer(7, 3, false)};
}

// The lists are laid out with fixed columns, so that a changed row costs the
// layout of that row only; the columns must still be as wide as the automatic
// layout makes them, as the text changes and as the window does. The rows
// that left the list still count until the page is loaded again, so that the
// columns only widen: the widths are those of the automatic layout of every
// row the list has shown since the page loaded.
void TestConsoleLists::columnsHaveTheAutomaticWidths()
{
    QFETCH(QString, function);
    QFETCH(QString, listId);
    QFETCH(QStringList, answers);
    const QString tab = listId == QLatin1String("online") ? QStringLiteral("M1") : QStringLiteral("M2");
    // The list beside a copy of it with the rows it showed before
    // (TestRowsShown), laid out automatically in the same place.
    auto compare = [&] {
        // The copy sits under the same parent with the same class, so the same space and style
        // rules apply, and it is removed before the script ends, so the user interface never
        // paints it. What is compared is the layout mode, the table's height and the exact width
        // of each header cell; the height also catches text that wraps differently.
        return f.js(QStringLiteral(
            "(function (listId) {"
            "  var list = document.getElementById(listId), table = list.firstChild;"
            "  var holder = document.createElement('div');"
            "  holder.className = list.className;"
            "  list.parentNode.appendChild(holder);"
            "  var copy = holder.appendChild(table.cloneNode(true));"
            // Collapsed, their cells still make the columns as wide, taking no height.
            "  (window.TestRowsShown || []).forEach(function (row) {"
            "    copy.tBodies[0].appendChild(row.cloneNode(true)).style.visibility = 'collapse';"
            "  });"
            "  function looks(t) {"
            "    return getComputedStyle(t).tableLayout + ' ' + t.offsetHeight + ' '"
            "      + Array.from(t.rows[0].cells, function (c) { return c.getBoundingClientRect().width; }).join(',');"
            "  }"
            "  var result = { shown: looks(table), automatic: looks(holder.firstChild) };"
            "  holder.remove();"
            "  return result;"
            "})(%1)").arg(ConsoleFixture::json(listId))).toMap();
    };
    auto sameAsAutomatic = [&] {
        const QVariantMap looks = compare();
        // The texts start with the layout mode, "fixed " (6 characters) for the list and "auto "
        // (5) for the copy; the remainders must be equal. A copy that was not laid out
        // automatically would fail too, as the cut would fall in the wrong place.
        return looks["shown"].toString().startsWith(QLatin1String("fixed "))
            && looks["shown"].toString().mid(6) == looks["automatic"].toString().mid(5);
    };
    // Copies are stored because the page may rewrite the very same row elements for the next
    // answer. They hang on `window`, so a page load drops them just as it drops the widths the
    // page remembers.
    const QString keepRows = QStringLiteral(
        "window.TestRowsShown = (window.TestRowsShown || []).concat(Array.from("
        "  document.getElementById(%1).firstChild.rows).slice(1).map(function (row) { return row.cloneNode(true); }))")
                                 .arg(ConsoleFixture::json(listId));
    const QString page = listId == QLatin1String("online") ? QStringLiteral("roomlist") : QStringLiteral("invitation");
    // A page of its own: the lists have shown nothing yet.
    auto loadPage = [&] {
        // The count is taken before navigating, so that the wait is for the console of the new
        // load and not for the one already there.
        const int before = f.injections();
        f.browser().navigate(f.mainPage());
        return f.waitForConsole(before);
    };
    // No waiting room of the server's brings the rooms tab to the front
    // meanwhile: not one of this answer, nor one of the answer before it, on
    // its way or still being shown in parts. The second room list shown from
    // now was asked for after this one.
    f.server.setRaw(QStringLiteral("roomlist"), QStringLiteral("0"));
    QVERIFY(loadPage());
    QVERIFY(f.waitForRoomListsShown(f.roomListsShown(), 2));
    // A list on a hidden tab has no layout, and all its widths would be zero.
    f.js(QStringLiteral("display(%1)").arg(ConsoleFixture::json(tab)));
    for (const QString &answer : answers) {
        // The polling page gets the same answer, so a cycle during the long wait below does not
        // replace the list being measured.
        f.server.setRaw(page, answer);
        f.js(function + QLatin1Char('(') + ConsoleFixture::json(answer) + QLatin1Char(')'));
        // A long list is shown in parts, each measured when laid out: on a
        // busy machine that takes as long as a page may.
        QTRY_VERIFY2_WITH_TIMEOUT(sameAsAutomatic(), qPrintable(compare()["shown"].toString() + QLatin1String(" / ")
                                                                 + compare()["automatic"].toString()),
                                  ConsoleFixture::pageTimeoutMs);
        // Added after the comparison, when the current rows have been measured in the table
        // itself, and before the next answer can rewrite them.
        f.js(keepRows);
    }
    // No new answer comes with the resize, so the columns must follow the window by themselves.
    // The last rows are now both in the table and among the copies, which changes no width.
    f.browser().view()->resize(700, 700);
    auto widthBack = qScopeGuard([this] { f.browser().view()->resize(1000, 700); });
    QTRY_VERIFY2_WITH_TIMEOUT(sameAsAutomatic(), qPrintable(compare()["shown"].toString() + QLatin1String(" / ")
                                                             + compare()["automatic"].toString()),
                              ConsoleFixture::pageTimeoutMs);
    // A page load forgets the rows shown before: the last answer alone.
    QVERIFY(loadPage());
    // The tab has to be chosen again, since the page was loaded anew.
    f.js(QStringLiteral("display(%1)").arg(ConsoleFixture::json(tab)));
    f.js(function + QLatin1Char('(') + ConsoleFixture::json(answers.last()) + QLatin1Char(')'));
    QTRY_VERIFY2_WITH_TIMEOUT(sameAsAutomatic(), qPrintable(compare()["shown"].toString() + QLatin1String(" / ")
                                                             + compare()["automatic"].toString()),
                              ConsoleFixture::pageTimeoutMs);
    f.server.setRaw(QStringLiteral("roomlist"), QString());
    f.server.setRaw(QStringLiteral("invitation"), QString());
}

void TestConsoleLists::rowsLightUpUnderTheMouse()
{
    render(QStringLiteral("RenderVisitorList"), QStringLiteral("invite"),
           QStringLiteral("n||5.5.5.1|北京#常规IP#电信#1|-|/|-|0||5.5.5.2|上海#注意#联通#2|-|/|-|1"));
    // Made-up mouse events that bubble, so a handler on an element further up receives them as
    // well. `relatedTarget` is the element the mouse goes to, which is what tells leaving a cell
    // from leaving the row. Dispatching is synchronous, so the class can be read straight away.
    const QString hover = QStringLiteral(
        "(function () {"
        "  var rows = document.getElementById('invite').querySelectorAll('tr');"
        "  function send(type, target, related) {"
        "    target.dispatchEvent(new MouseEvent(type, { bubbles: true, relatedTarget: related }));"
        "  }"
        "  var seen = [];"
        "  send('mouseover', rows[1].cells[2].firstChild, null); seen.push(rows[1].className);"
        "  send('mouseout', rows[1].cells[2].firstChild, rows[1].cells[3]); seen.push(rows[1].className);"
        "  send('mouseout', rows[1].cells[3], rows[2].cells[0]); seen.push(rows[1].className);"
        "  send('mouseover', rows[0].cells[0], null); seen.push(rows[0].className);"
        "  return seen.join();"
        "})()");
    // Entering row 1 lights it, moving to another cell of the row keeps it lit, moving to row 2
    // clears it, and the header keeps its own class "kf".
    QCOMPARE(f.js(hover).toString(), QStringLiteral("mouse_on,mouse_on,,kf"));
}

void TestConsoleLists::answersArriveThroughThePollingCycle()
{
    f.server.setRaw(QStringLiteral("roomlist"), QStringLiteral("1||77|2026-12-20 11:22:33|8.8.8.8|&nbsp|_none|g$1001"));
    f.server.setRaw(QStringLiteral("invitation"), QStringLiteral("1||8.8.4.4|深圳#常规IP#广东 电信#9|-|/|-|1"));
    // Nothing is rendered by hand here: the texts waited for below exist only in the server's
    // answers, so they can appear only if the page asks for both lists and shows what it gets.
    f.call(QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(f.js(QStringLiteral("document.getElementById('online').textContent")).toString()
                                 .contains(QStringLiteral("11:22:33")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.js(QStringLiteral("document.getElementById('invite').textContent")).toString()
                                 .contains(QStringLiteral("深圳8.8.4.4")), 5000);
    f.server.setRaw(QStringLiteral("roomlist"), QString());
    f.server.setRaw(QStringLiteral("invitation"), QString());
}

// Each row puts hostile text into as many fields as the list shows: an image whose error handler
// runs script, a closing script tag with a new script, and quotes meant to break out of an
// attribute.
void TestConsoleLists::fieldsStayInertText_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("listId");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shownLiterally");

    const QString img = QStringLiteral("<img src=x onerror=\"window.pwned=1;document.title='pwned'\">");
    const QString script = QStringLiteral("</script><script>window.pwned=1</script>");
    const QString quotes = QStringLiteral("1'\"><b id=bold>x</b>");

    QTest::newRow("room fields")
        << "RenderRoomList" << "online"
        << QStringLiteral("x||%1|2026-12-20 %2|%3|&nbsp|%4|g$%5,<svg onload=window.pwned=1>")
               .arg(quotes, img, script, img, img)
        << QStringList{quotes, img, script};
    QTest::newRow("visitor fields")
        << "RenderVisitorList" << "invite"
        << QStringLiteral("x||%1|%2#%3#%4#%5|-|javascript:window.pwned=1|-|%6").arg(quotes, img, img, script, img, img)
        << QStringList{quotes, img, script};
    // The page label is cut to 25 characters, so only that much of the address can be expected as
    // text.
    QTest::newRow("visitor page address")
        << "RenderVisitorList" << "invite"
        << QStringLiteral("x||1.1.1.1|a#b#c#1|-|\"><img src=x onerror=window.pwned=1>|-|0")
        << QStringList{"\"><img src=x onerror=wind"};
}

void TestConsoleLists::fieldsStayInertText()
{
    QFETCH(QString, function);
    QFETCH(QString, listId);
    QFETCH(QString, answer);
    QFETCH(QStringList, shownLiterally);

    // Traces of an earlier row or test would be mistaken for script run by this one.
    f.js(QStringLiteral("delete window.pwned; document.title = 'fresh'"));
    QVariantMap list = render(function, listId, answer);
    // An image of the same address, asked for after the list was written,
    // has failed: an onerror or onload in the list would have fired by now.
    f.js(QStringLiteral("window.quvaProbe = false; var probe = new Image();"
                        " probe.onerror = probe.onload = function () { quvaProbe = true; }; probe.src = 'x';"));
    QTRY_VERIFY(f.js(QStringLiteral("quvaProbe")).toBool());
    // Read a second time, because an error handler runs after the render's task has ended and the
    // reading taken there could not have seen it.
    list = f.js(QString::fromLatin1(readList) + QLatin1Char('(') + ConsoleFixture::json(listId) + QLatin1Char(')')).toMap();
    QVERIFY(!list[QStringLiteral("pwned")].toBool());
    const QString text = list[QStringLiteral("text")].toString();
    for (const QString &literal : shownLiterally)
        QVERIFY2(text.contains(literal), qPrintable(literal));
    // Elements that could come only from a field taken as markup, together with links to script
    // addresses. The list's own state icons have other sources and are not counted.
    const int foreign = f.js(QStringLiteral(
        "document.getElementById(%1).querySelectorAll('img[src=\"x\"], svg, script, #bold, a[href^=\"javascript\"]').length")
                                 .arg(ConsoleFixture::json(listId))).toInt();
    QCOMPARE(foreign, 0);
}

void TestConsoleLists::linksCarryFieldsWhole()
{
    // The values carry what would end a string, an attribute or a call, and "&", "=" and "#",
    // which would split or cut a query if they were not encoded.
    const QString room = QStringLiteral("12'\");window.pwned=1;//&x=#y");
    const QString ip = QStringLiteral("9.9.9.9'\"&<>#");
    f.js(QStringLiteral("delete window.pwned"));
    render(QStringLiteral("RenderRoomList"), QStringLiteral("online"),
           QStringLiteral("x||%1|2026-12-20 10:00:00|1.1.1.1|&nbsp|_none|g$1001").arg(room));
    render(QStringLiteral("RenderVisitorList"), QStringLiteral("invite"),
           QStringLiteral("x||%1|a#b#c#1|-|/|-|0").arg(ip));
    // The checks below count requests and confirmations from zero.
    f.server.clearRequests();
    f.confirms.clear();

    f.js(QStringLiteral("document.getElementById('online').querySelector('[data-console=clearroom]').click()"));
    QTRY_COMPARE(f.confirms, QStringList{QStringLiteral("确定要清除房间吗，清除后，房间内的人员将不能进行通信")});
    f.js(QStringLiteral("document.getElementById('online').querySelector('[data-console=clearkf]').click()"));
    QTRY_COMPARE(f.confirms.size(), 2);
    QCOMPARE(f.confirms.last(), QStringLiteral("确定要清除正在使用过程中的客服(自己)吗?"));
    QList<QJsonObject> commands;
    // Both actions ask the same server page; the presence of `name` is what tells them apart.
    QTRY_VERIFY((commands = f.requestsFor(QStringLiteral("quvasyspage/quvaclosekf.asp"))).size() == 2);
    // An exact comparison of the parameters: a room number torn at "&x=" would show as a shorter
    // value with a second parameter beside it.
    QCOMPARE(commands[0]["params"].toObject(), (QJsonObject{{"roomid", room}}));
    QCOMPARE(commands[1]["params"].toObject(), (QJsonObject{{"roomid", room}, {"name", f.js("KF_bh").toString()}}));

    // Cancel sends nothing.
    f.confirmAnswers = {false};
    f.js(QStringLiteral("document.getElementById('online').querySelector('[data-console=clearroom]').click()"));
    QTRY_COMPARE(f.confirms.size(), 3);
    // The next command the page sends comes after anything the cancel sent.
    f.js(QStringLiteral("document.getElementById('online').querySelector('[data-console=clearroom]').click()"));
    QTRY_COMPARE(f.confirms.size(), 4);
    // The wait is for at least three commands and the exact count follows, so a command sent by
    // the cancelled click would make four and be noticed.
    QTRY_VERIFY((commands = f.requestsFor(QStringLiteral("quvasyspage/quvaclosekf.asp"))).size() >= 3);
    QCOMPARE(commands.size(), 3);
    QCOMPARE(commands[2]["params"].toObject(), (QJsonObject{{"roomid", room}}));

    f.js(QStringLiteral("document.getElementById('invite').querySelector('[data-console=invite]').click()"));
    // The address must arrive unchanged both in the heading of the invitation box and in the
    // variable that holds it for sending.
    QCOMPARE(f.js(QStringLiteral("document.getElementById('inputinfo_tt').textContent + '|' + invite_ip")).toString(),
             ip + QLatin1Char('|') + ip);
    QCOMPARE(f.js(QStringLiteral("document.getElementById('inputinfo').style.display")).toString(), QStringLiteral("block"));
    QVERIFY(!f.js(QStringLiteral("typeof window.pwned !== 'undefined'")).toBool());
    // The box is closed again so that it does not stay open over the page for later tests.
    f.js(QStringLiteral("document.getElementById('inputinfo').style.display = 'none'"));
}

// A field that carries a direction override (U+202E) turns only itself
// around: every field sits in an isolate of its own, and the client's own
// words beside it ("查看") read as written.
void TestConsoleLists::cellDataIsIsolated_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("listId");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("fields");   // texts with the override the list shows
    QTest::addColumn<int>("labels");   // "查看" beside them

    // "~" stands for the override.
    QTest::newRow("room, every field")
        << "RenderRoomList" << "online" << "M1"
        << QStringLiteral("x||~12|2026-12-20 ~10:00:00|~1.2.3.4|&nbsp|~1001|g$~1001,1002")
        << 5 << 1;
    // A noted address is shown without the link, hence no label.
    QTest::newRow("room, noted address")
        << "RenderRoomList" << "online" << "M1"
        << QStringLiteral("x||12|2026-12-20 10:00:00|~1.2.3.4|note|_none|g$") << 1 << 0;
    // The override in the first row must leave the labels of both rows alone.
    QTest::newRow("two rooms, the first one's address")
        << "RenderRoomList" << "online" << "M1"
        << QStringLiteral("x||12|2026-12-20 10:00:00|~1.2.3.4|&nbsp|_none|g$"
                          "||13|2026-12-20 10:00:01|5.6.7.8|&nbsp|_none|g$") << 1 << 2;
    // Address, place, information, visit count and page label make the five, though place and
    // address share one cell.
    QTest::newRow("visitor, every field")
        << "RenderVisitorList" << "invite" << "M2"
        << QStringLiteral("x||~5.6.7.8|~北京#常规IP#~北京市#~3|-|~/a.html|-|0") << 5 << 0;
}

void TestConsoleLists::cellDataIsIsolated()
{
    QFETCH(QString, function);
    QFETCH(QString, listId);
    QFETCH(QString, tab);
    QFETCH(QString, answer);
    QFETCH(int, fields);
    QFETCH(int, labels);

    // Typed out in the source, the override would turn the test data around in an editor as well.
    answer.replace(QLatin1Char('~'), QChar(0x202E));
    // The positions below come from the layout; on a hidden tab the characters have no width and
    // would count as reversed.
    f.call(QStringLiteral("display"), {tab});
    render(function, listId, answer);
    // The walker visits text nodes only, so the "查看" inside the link's tooltip is not counted as a
    // label. A field is loose when its text has no `bdi` around it within a table cell. For the
    // label, a range around each of the two characters gives its place on screen, and the first
    // must have a width and stand to the left of the second.
    const QVariantMap seen = f.js(QStringLiteral(R"JS(
(function (listId) {
    var list = document.getElementById(listId);
    var found = { fields: 0, loose: [], labels: 0, reversed: 0 };
    var walker = document.createTreeWalker(list, NodeFilter.SHOW_TEXT);
    for (var node; (node = walker.nextNode());) {
        if (node.data.indexOf('\u202E') >= 0) {
            ++found.fields;
            var isolate = node.parentElement.closest('bdi');
            if (!isolate || !isolate.closest('td'))
                found.loose.push(node.data);
        }
        var at = node.data.indexOf('查看');
        if (at < 0)
            continue;
        // Where each of the two characters stands on the screen.
        var range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        var first = range.getBoundingClientRect();
        range.setStart(node, at + 1);
        range.setEnd(node, at + 2);
        var second = range.getBoundingClientRect();
        ++found.labels;
        if (!(first.width > 0 && first.left < second.left))
            ++found.reversed;
    }
    return found;
})
)JS") + QLatin1Char('(') + ConsoleFixture::json(listId) + QLatin1Char(')')).toMap();
    // The expected numbers are checked first: with no fields or labels found, the two checks for
    // faults below would pass without having looked at anything.
    QCOMPARE(seen[QStringLiteral("fields")].toInt(), fields);
    QCOMPARE(seen[QStringLiteral("labels")].toInt(), labels);
    QCOMPARE(seen[QStringLiteral("reversed")].toInt(), 0);
    QCOMPARE(seen[QStringLiteral("loose")].toStringList(), QStringList());
}

QUVA_WEBENGINE_TEST_MAIN(TestConsoleLists)
#include "tst_consolelists.moc"
