// What the client's alerts read from the console's room list in the real
// engine: the number of rooms without an agent, the newest of them with its
// time and visitor address (as text, whatever it holds), and the agent's
// away state.

#include "shell/alerts/consolerooms.h"

#include "consolefixture.h"
#include "webenginetest.h"

#include <QJsonArray>
#include <QJsonObject>

// The tests share one fixture and run in the order they are declared, so a test begins with the
// room list the one before it left. The test that navigates away from the console must stay behind
// those that need the console page.
class TestConsoleRooms : public QObject
{
    Q_OBJECT

    ConsoleFixture f;

    static QJsonObject room(const QString &id, const QString &created, const QString &ip, bool waiting)
    {
        // A waiting room is one whose agents array is empty; the guest id is derived from the room
        // id, so room 2001 gets guest g2001.
        return {{"id", id}, {"created", created}, {"ip", ip}, {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                {"guests", QJsonArray{"g" + id}}, {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
    }

    // Turns the reader's callback into a return value by waiting up to 5 s for it. No answer comes
    // back as a count of -1, which keeps it apart from the valid answer that nobody waits.
    WaitingRooms read()
    {
        ConsoleRooms reader(f.browser());
        std::optional<WaitingRooms> answer;
        reader.read([&](const WaitingRooms &rooms) { answer = rooms; });
        if (!waitUntil([&] { return answer.has_value(); }, 5000))
            qWarning("no answer from the room list reader");
        WaitingRooms none;
        none.count = -1;
        return answer.value_or(none);
    }

    // Reads until the console has shown the server's new list.
    WaitingRooms readWhen(const std::function<bool(const WaitingRooms &)> &condition)
    {
        // The last reading is returned even after a timeout, so the caller's comparison fails with
        // the values the page really gave.
        WaitingRooms rooms;
        if (!waitUntil([&] { rooms = read(); return condition(rooms); }, 10000))
            qWarning("the room list did not change as expected");
        return rooms;
    }

private slots:
    void initTestCase() { QVERIFY(f.start(QJsonObject{{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}})); }

    void countsRoomsWithoutAgentAndPicksTheNewest()
    {
        // The newest waiting room stands in the middle, so neither the first nor the last place
        // gives the right answer. Room 2002 has an agent and is not counted.
        f.server.setState({{"rooms", QJsonArray{room("2001", "2026-12-20 10:11:12", "10.0.0.1", true),
                                                 room("2003", "2026-12-20 10:15:00#x", "10.0.0.3", true),
                                                 room("2002", "2026-12-20 10:12:00", "10.0.0.2", false)}}});
        const WaitingRooms rooms = readWhen([](const WaitingRooms &r) { return r.count == 2; });
        QCOMPARE(rooms.count, 2);
        QCOMPARE(rooms.newestRoom, QStringLiteral("2003"));
        QCOMPARE(rooms.newestTime, QStringLiteral("10:15:00"));
        QCOMPARE(rooms.newestAddress, QStringLiteral("10.0.0.3"));
        QVERIFY(!rooms.agentAway);
    }

    void pageTextStaysText()
    {
        const QString address = QStringLiteral("<b>10.0.0.9</b>&amp;\"'");
        f.server.setState({{"rooms", QJsonArray{room("2010", "2026-12-20 11:00:00", address, true)}}});
        const WaitingRooms rooms = readWhen([](const WaitingRooms &r) { return r.newestRoom == "2010"; });
        QCOMPARE(rooms.count, 1);
        QCOMPARE(rooms.newestAddress, address);
        // Had the page parsed the address as markup, a b element would stand in the list.
        QCOMPARE(f.js(QStringLiteral("document.querySelectorAll('#online b').length")).toInt(), 0);
    }

    void noWaitingRoom()
    {
        f.server.setState({{"rooms", QJsonArray{room("2002", "2026-12-20 10:12:00", "10.0.0.2", false)}}});
        QCOMPARE(readWhen([](const WaitingRooms &r) { return r.count == 0; }), WaitingRooms{});
        f.server.setState({{"rooms", QJsonArray{}}});
        // The count is 0 before and after this change, so it cannot show that the empty list has
        // arrived; the titles are watched instead.
        QTRY_VERIFY_WITH_TIMEOUT(f.titles.endsWith(QStringLiteral("KFLeft")) || !f.titles.contains("HaveKF"), 8000);
        QCOMPARE(read(), WaitingRooms{});
    }

    void awayState()
    {
        f.server.setState({{"rooms", QJsonArray{room("2020", "2026-12-20 12:00:00", "10.0.0.20", true)}}});
        QCOMPARE(readWhen([](const WaitingRooms &r) { return r.count == 1; }).count, 1);
        f.call(QStringLiteral("off_line"));
        const WaitingRooms away = read();
        QVERIFY(away.agentAway);
        QCOMPARE(away.count, 1);  // the list stays as it was while away
        f.call(QStringLiteral("on_line"));
        QVERIFY(!read().agentAway);
        f.server.setState({{"rooms", QJsonArray{}}});
    }

    void aPageWithoutTheConsole()
    {
        f.browser().navigate(QStringLiteral("about:blank"));
        QTRY_VERIFY_WITH_TIMEOUT(f.page()->url() == QUrl(QStringLiteral("about:blank")), 5000);
        // The reader has to answer here too: a missing answer would give -1 and fail the
        // comparison.
        QCOMPARE(read(), WaitingRooms{});
    }

    void unexpectedAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("nothing") << QVariant();
        QTest::newRow("a string") << QVariant(QStringLiteral("3"));
        // The console flag outweighs the count: 3 waiting rooms without it are read as none.
        QTest::newRow("not the console") << QVariant(QVariantMap{{"console", false}, {"waiting", 3}});
        // A count of -2 voids the whole answer, so newestRoom is dropped with it.
        QTest::newRow("negative") << QVariant(QVariantMap{{"console", true}, {"waiting", -2}, {"newestRoom", "1"}});
    }
    void unexpectedAnswers()
    {
        QFETCH(QVariant, answer);
        QCOMPARE(waitingRoomsFromPage(answer), WaitingRooms{});
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestConsoleRooms)
#include "tst_consolerooms.moc"
