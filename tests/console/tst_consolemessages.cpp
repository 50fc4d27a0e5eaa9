// What the console tells the client in the real engine: one message at the
// end of each room-list cycle, with the rooms that no agent has taken as
// data (whatever text they hold), the agent's away state, the connection
// notice and the session, forwarded once by the page observer and handed on
// by the session controller as a snapshot.
//
// The console runs on in one page for the whole suite; every case starts
// from a console that has told of nobody waiting, on line and connected.

#include "consolefixture.h"
#include "webenginetest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

class TestConsoleMessages : public QObject
{
    Q_OBJECT

    ConsoleFixture f;

    static QJsonObject room(const QString &id, const QString &created, const QString &ip, bool waiting)
    {
        return {{"id", id}, {"created", created}, {"ip", ip}, {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                {"guests", QJsonArray{"g" + id}}, {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
    }

    // The first snapshot from the `from`th on that satisfies `condition`.
    std::optional<ConsoleSnapshot> snapshotWhen(const std::function<bool(const ConsoleSnapshot &)> &condition,
                                                qsizetype from = 0)
    {
        std::optional<ConsoleSnapshot> found;
        const bool arrived = waitUntil([&] {
            for (qsizetype i = from; i < f.snapshots.size(); ++i) {
                if (condition(f.snapshots.at(i))) {
                    found = f.snapshots.at(i);
                    return true;
                }
            }
            return false;
        }, 15000);
        Q_UNUSED(arrived);
        return found;
    }

    static QStringList ids(const ConsoleSnapshot &snapshot)
    {
        QStringList found;
        for (const WaitingRoom &room : snapshot.waiting)
            found << room.id;
        return found;
    }

    static bool nobodyWaiting(const ConsoleSnapshot &s)
    {
        return s.waiting.isEmpty() && !s.agentAway && !s.connectionLost && !s.sessionLost;
    }

private slots:
    void initTestCase() { QVERIFY(f.start(QJsonObject{{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}})); }

    void init()
    {
        for (const char *page : {"quvasyspage/quvaroomlist.asp", "quvasyspage/quvainvitation.asp"})
            f.server.setFault(QString::fromLatin1(page), QStringLiteral("none"));
        f.server.setState({{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}});
        if (!f.snapshots.isEmpty() && f.snapshots.last().agentAway)
            f.call(QStringLiteral("on_line"));
        QVERIFY(snapshotWhen(nobodyWaiting, f.snapshots.size()));
    }

    void waitingRoomsAsData()
    {
        const qsizetype from = f.snapshots.size();
        f.server.setState({{"rooms", QJsonArray{room("2001", "2026-12-20 10:11:12", "10.0.0.1", true),
                                                 room("2002", "2026-12-20 10:12:00", "10.0.0.2", false),
                                                 room("2003", "2026-12-20 10:15:00#x", "10.0.0.3", true)}}});
        const std::optional<ConsoleSnapshot> shown = snapshotWhen([](const ConsoleSnapshot &s) {
            return !s.waiting.isEmpty(); }, from);
        QVERIFY(shown);
        // The whole list in one cycle, in its order; the room with an agent is not waiting.
        const QList<WaitingRoom> expected{{"2001", "2026-12-20 10:11:12", "10.0.0.1", {"g2001"}},
                                          {"2003", "2026-12-20 10:15:00#x", "10.0.0.3", {"g2003"}}};
        QCOMPARE(shown->waiting, expected);
        QCOMPARE(shown->takenRooms, QStringList{"2002"});
        QVERIFY(!shown->agentAway);
        QVERIFY(!shown->connectionLost);
        QVERIFY(!shown->sessionLost);
        // The title still says so, as it always did.
        QVERIFY(waitUntil([&] { return f.titles.endsWith(QStringLiteral("HaveKF")); }, 5000));
    }

    void pageTextStaysText()
    {
        const qsizetype from = f.snapshots.size();
        const QString address = QStringLiteral("<b>10.0.0.9</b>&amp;\"'\\");
        f.server.setState({{"rooms", QJsonArray{room("2010", "2026-12-20 11:00:00 <i>", address, true)}}});
        const std::optional<ConsoleSnapshot> shown = snapshotWhen([](const ConsoleSnapshot &s) {
            return ids(s) == QStringList{"2010"}; }, from);
        QVERIFY(shown);
        QCOMPARE(shown->waiting.first().visitorAddress, address);
        QCOMPARE(shown->waiting.first().created, QStringLiteral("2026-12-20 11:00:00 <i>"));
        QCOMPARE(f.js(QStringLiteral("document.querySelectorAll('#online b, #online i').length")).toInt(), 0);
    }

    void roomTakenEndsTheWait()
    {
        f.server.setState({{"rooms", QJsonArray{room("2020", "2026-12-20 12:00:00", "10.0.0.20", true)}}});
        QVERIFY(snapshotWhen([](const ConsoleSnapshot &s) { return ids(s) == QStringList{"2020"}; },
                             f.snapshots.size()));
        QVERIFY(waitUntil([&] { return f.titles.endsWith(QStringLiteral("HaveKF")); }, 5000));
        const qsizetype from = f.snapshots.size();
        f.server.setState({{"rooms", QJsonArray{room("2020", "2026-12-20 12:00:00", "10.0.0.20", false)}}});
        QVERIFY(snapshotWhen([](const ConsoleSnapshot &s) { return s.waiting.isEmpty(); }, from));
        QVERIFY(waitUntil([&] { return f.titles.endsWith(QStringLiteral("KFLeft")); }, 5000));
        QCOMPARE(f.snapshots.last().takenRooms, QStringList{"2020"});
    }

    void awayIsToldAtOnce()
    {
        f.server.setState({{"rooms", QJsonArray{room("2030", "2026-12-20 12:30:00", "10.0.0.30", true)}}});
        QVERIFY(snapshotWhen([](const ConsoleSnapshot &s) { return ids(s) == QStringList{"2030"}; },
                             f.snapshots.size()));
        // Away, the console polls no more: it says so when the state changes,
        // with the rooms it still shows.
        qsizetype from = f.snapshots.size();
        f.call(QStringLiteral("off_line"));
        const std::optional<ConsoleSnapshot> away = snapshotWhen([](const ConsoleSnapshot &s) {
            return s.agentAway; }, from);
        QVERIFY(away);
        QCOMPARE(ids(*away), QStringList{"2030"});
        from = f.snapshots.size();
        f.call(QStringLiteral("on_line"));
        QVERIFY(snapshotWhen([](const ConsoleSnapshot &s) { return !s.agentAway; }, from));
    }

    void connectionNoticeWithItsTime()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qsizetype from = f.snapshots.size();
        for (const char *page : {"quvasyspage/quvaroomlist.asp", "quvasyspage/quvainvitation.asp"})
            f.server.setFault(QString::fromLatin1(page), QStringLiteral("reset"));
        const std::optional<ConsoleSnapshot> lost = snapshotWhen([](const ConsoleSnapshot &s) {
            return s.connectionLost; }, from);
        const qint64 seen = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(lost);
        // Since the last good answer: within the cycles before the fault, or
        // one the server gave before it that reached the page after the
        // fault was set; the notice names the same time.
        QVERIFY2(lost->lostSinceMs < seen && lost->lostSinceMs > before - 10000,
                 qPrintable(QString::number(before - lost->lostSinceMs)));
        const QString clock = QDateTime::fromMSecsSinceEpoch(lost->lostSinceMs).toString(QStringLiteral("HH:mm:ss"));
        QVERIFY2(f.js(QStringLiteral("document.getElementById('quvaConnection').textContent")).toString().contains(clock),
                 qPrintable(clock));
        QCOMPARE(f.js(QStringLiteral("!!document.getElementById('quvaConnection')")).toBool(), true);
        const qsizetype back = f.snapshots.size();
        for (const char *page : {"quvasyspage/quvaroomlist.asp", "quvasyspage/quvainvitation.asp"})
            f.server.setFault(QString::fromLatin1(page), QStringLiteral("none"));
        const std::optional<ConsoleSnapshot> again = snapshotWhen([](const ConsoleSnapshot &s) {
            return !s.connectionLost; }, back);
        QVERIFY(again);
        QCOMPARE(again->lostSinceMs, Q_INT64_C(0));
    }

    void oneMessagePerCycle()
    {
        // Counted in the page, where a cycle's end and its message are one task.
        f.js(QStringLiteral(
            "window.quvaTold = { cycles: 0, messages: 0 };"
            "(function (cycleEnd, tell) {"
            "  RoomListShownAll = function (records) { ++quvaTold.cycles; return cycleEnd(records); };"
            "  TellClient = function () { ++quvaTold.messages; return tell(); };"
            "})(RoomListShownAll, TellClient);"));
        QVERIFY(waitUntil([&] { return f.js(QStringLiteral("quvaTold.cycles")).toInt() >= 3; }, 15000));
        const QVariantMap told = f.js(QStringLiteral("quvaTold")).toMap();
        QCOMPARE(told.value("messages").toInt(), told.value("cycles").toInt());
    }

    void observerForwardsEachMessageOnce()
    {
        // Three messages in one task, and one whose detail is no text (not
        // forwarded): each text arrives once, in order.
        const qsizetype from = f.snapshots.size();
        f.js(QStringLiteral(
            "(function () {"
            "  function message(id) {"
            "    return { waiting: [{ id: id, created: '', visitorAddress: '', guests: [] }], takenRooms: [],"
            "             agentAway: false, connectionLost: false, lostSinceMs: 0, sessionLost: false };"
            "  }"
            "  function send(detail) {"
            "    document.dispatchEvent(new CustomEvent('quva-console-snapshot', { detail: detail }));"
            "  }"
            "  send(message('m0'));"
            "  ['m1', 'm2', 'm3'].forEach(function (id) { send(JSON.stringify(message(id))); });"
            "})()"));
        QVERIFY(snapshotWhen([](const ConsoleSnapshot &s) { return ids(s) == QStringList{"m3"}; }, from));
        QStringList sent;
        for (qsizetype i = from; i < f.snapshots.size(); ++i) {
            const QStringList rooms = ids(f.snapshots.at(i));
            if (rooms.size() == 1 && rooms.first().startsWith(QLatin1Char('m')))
                sent << rooms.first();
        }
        QCOMPARE(sent, (QStringList{"m1", "m2", "m3"}));
    }

    // Last: the console's page is done with once the session is gone.
    void sessionLostIsTold()
    {
        const qsizetype from = f.snapshots.size();
        f.server.endSessions();
        const std::optional<ConsoleSnapshot> lost = snapshotWhen([](const ConsoleSnapshot &s) {
            return s.sessionLost; }, from);
        QVERIFY(lost);
        // The controller takes the page to the login page and tells the agent.
        const QString login = f.server.baseUrl() + QStringLiteral("Login.asp");
        QVERIFY(waitUntil([&] { return f.browser().currentAddress() == login; }, 10000));
        QVERIFY(waitUntil([&] {
            return f.dialogs.texts().filter(QStringLiteral("与服务器的登录已失效")).size() == 1; }, 10000));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestConsoleMessages)
#include "tst_consolemessages.moc"
