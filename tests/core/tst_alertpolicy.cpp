// What the client does when customers wait, as sequences of console
// snapshots and titles, repeat ticks, focus changes and the agent's settings
// on a clock of our own.
//
// A step reads "<ms> <event> [arguments] -> <expected>":
//   read N [away] [focused] [other]   a snapshot with N waiting rooms (other: the
//                                     newest is another room than before)
//   ended                             the page no longer holds the console
//   title [front]                     the title says a customer waits (front: the
//                                     agent works in the client)
//   tick | focus | closed             a repeat is looked at; the window gets the
//                                     focus; the agent closed the notification
//   test | test-ends                  the agent's test; its blink's time is up
//   set key=value...                  the agent changes a setting
// Expected: "-" for nothing, else "lift", "blink", "stop-blink", "post",
// "withdraw", "test" and/or "sound".

#include "core/alertpolicy.h"

#include <QTest>

namespace {

AlertSettings applied(AlertSettings settings, const QStringList &assignments)
{
    for (const QString &assignment : assignments) {
        const QString key = assignment.section(QLatin1Char('='), 0, 0);
        const int value = assignment.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("notify"))
            settings.notify = value;
        else if (key == QLatin1String("sound"))
            settings.sound = value;
        else if (key == QLatin1String("repeats"))
            settings.soundRepeats = value;
        else if (key == QLatin1String("quiet"))
            settings.quietWhenAway = value;
        else if (key == QLatin1String("lift"))
            settings.liftWindow = value;
        else if (key == QLatin1String("blink"))
            settings.blinkTray = value;
        else
            qFatal("unknown setting %s", qPrintable(key));
    }
    return settings;
}

QString describe(const AlertPolicy::Actions &actions)
{
    QStringList parts;
    if (actions.lift)
        parts << QStringLiteral("lift");
    if (actions.blink)
        parts << QStringLiteral("blink");
    if (actions.stopBlink)
        parts << QStringLiteral("stop-blink");
    if (actions.notice == AlertPolicy::Notice::Post)
        parts << QStringLiteral("post");
    if (actions.notice == AlertPolicy::Notice::Withdraw)
        parts << QStringLiteral("withdraw");
    if (actions.notice == AlertPolicy::Notice::Test)
        parts << QStringLiteral("test");
    if (actions.sound)
        parts << QStringLiteral("sound");
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
}

} // namespace

class TestAlertPolicy : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("steps");

        QTest::newRow("a rise alerts once, not every cycle") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 -> -", "6000 read 1 -> -"};
        QTest::newRow("a second room updates the notification and sounds") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 2 -> post sound", "6000 read 2 -> -"};
        QTest::newRow("nobody waiting withdraws it") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 0 -> withdraw", "6000 read 0 -> -", "9000 read 1 -> post sound"};
        QTest::newRow("a room taken updates it quietly") << "" << QStringList{
            "0 read 2 -> post sound", "3000 read 1 -> post", "6000 read 1 -> -"};
        QTest::newRow("another room at the same count updates it") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 other -> post"};
        QTest::newRow("nothing waits at the start") << "" << QStringList{
            "0 read 0 -> -", "30000 tick -> -"};

        QTest::newRow("the sound repeats every 30 s up to the set number") << "repeats=3" << QStringList{
            "0 read 1 -> post sound", "29999 tick -> -", "30000 tick -> sound", "45000 tick -> -",
            "60000 tick -> sound", "90000 tick -> sound", "120000 tick -> -", "150000 tick -> -"};
        QTest::newRow("a late tick repeats once and counts from then") << "repeats=3" << QStringList{
            "0 read 1 -> post sound", "95000 tick -> sound", "100000 tick -> -", "125000 tick -> sound"};
        QTest::newRow("no repeats when set to none") << "repeats=0" << QStringList{
            "0 read 1 -> post sound", "30000 tick -> -"};
        QTest::newRow("a room taken stops the repeat") << "" << QStringList{
            "0 read 2 -> post sound", "3000 read 1 -> post", "30000 tick -> -"};
        QTest::newRow("nobody waiting stops the repeat") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 0 -> withdraw", "30000 tick -> -"};
        QTest::newRow("focusing the window stops the repeat") << "" << QStringList{
            "0 read 1 -> post sound", "10000 focus -> -", "30000 tick -> -", "33000 read 1 -> -"};
        QTest::newRow("a rise while focused sounds once, no repeat") << "" << QStringList{
            "0 read 1 focused -> post sound", "30000 tick -> -"};
        QTest::newRow("a new rise starts the repeats anew") << "repeats=1" << QStringList{
            "0 read 1 -> post sound", "30000 tick -> sound", "40000 read 2 -> post sound",
            "60000 tick -> -", "70000 tick -> sound", "100000 tick -> -"};

        QTest::newRow("away alerts unless the agent asked otherwise") << "quiet=0" << QStringList{
            "0 read 1 away -> post sound", "30000 tick -> sound"};
        QTest::newRow("away and quiet: nothing, until back") << "quiet=1" << QStringList{
            "0 read 1 away -> -", "30000 tick -> -", "33000 read 1 -> post sound"};
        QTest::newRow("going away stops a running repeat") << "quiet=1" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 away -> -", "30000 tick -> -", "33000 read 1 -> -"};
        QTest::newRow("away and quiet still withdraws when nobody waits") << "quiet=1" << QStringList{
            "0 read 1 -> post sound", "3000 read 0 away -> withdraw"};

        QTest::newRow("notification off: the sound alone") << "notify=0" << QStringList{
            "0 read 1 -> sound", "3000 read 2 -> sound", "6000 read 0 -> -"};
        QTest::newRow("sound off: the notification alone") << "sound=0" << QStringList{
            "0 read 1 -> post", "30000 tick -> -", "33000 read 0 -> withdraw"};
        QTest::newRow("closed by the agent: a rise shows it again, nothing withdrawn") << "" << QStringList{
            "0 read 1 -> post sound", "1000 closed -> -", "3000 read 1 other -> -",
            "6000 read 2 -> post sound", "7000 closed -> -", "9000 read 0 -> -"};
        QTest::newRow("settings take effect at once") << "repeats=5" << QStringList{
            "0 read 1 -> post sound", "1000 set notify=0 -> withdraw", "30000 tick -> sound",
            "31000 set repeats=1 -> -", "60000 tick -> sound", "90000 tick -> -",
            "95000 read 2 -> sound", "96000 set sound=0 -> -", "125000 tick -> -"};

        QTest::newRow("the page leaves the console: withdrawn, no repeat") << "" << QStringList{
            "0 read 1 -> post sound", "3000 ended -> withdraw", "30000 tick -> -", "33000 read 1 -> post sound"};
        QTest::newRow("the title lifts and blinks, not over the agent's work") << "" << QStringList{
            "0 title -> lift blink", "3000 title front -> -", "6000 title -> lift blink"};
        QTest::newRow("the title as chosen: lift only") << "blink=0" << QStringList{"0 title -> lift"};
        QTest::newRow("the title as chosen: blink only") << "lift=0" << QStringList{"0 title -> blink"};
        QTest::newRow("the title as chosen: neither") << "lift=0 blink=0" << QStringList{
            "0 title -> -", "0 read 1 -> post sound"};
        QTest::newRow("a blink switched off stops now") << "" << QStringList{
            "0 title -> lift blink", "1000 set blink=0 -> stop-blink", "3000 title -> lift"};
        QTest::newRow("the test: every alert that is on") << "" << QStringList{
            "0 test -> lift blink test sound", "5000 test-ends -> stop-blink"};
        QTest::newRow("the test as chosen") << "notify=0 sound=0 lift=0" << QStringList{
            "0 test -> blink", "5000 test-ends -> stop-blink"};
        QTest::newRow("a customer who came meanwhile keeps the test's blink") << "" << QStringList{
            "0 test -> lift blink test sound", "3000 read 1 -> post sound", "5000 test-ends -> -"};
    }

    void sequences()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, steps);

        AlertPolicy policy(applied(AlertSettings{}, settings.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
        int otherRoom = 0;
        for (const QString &step : steps) {
            const QStringList words = step.section(QStringLiteral(" -> "), 0, 0).split(QLatin1Char(' '));
            const QString expected = step.section(QStringLiteral(" -> "), 1);
            const qint64 now = words.at(0).toLongLong();
            const QString event = words.at(1);
            AlertPolicy::Actions actions;
            if (event == QLatin1String("read")) {
                if (words.contains(QLatin1String("other")))
                    ++otherRoom;
                ConsoleSnapshot snapshot;
                for (int i = 1; i <= words.at(2).toInt(); ++i)
                    snapshot.waiting << WaitingRoom{QString::number(1000 + 100 * otherRoom + i),
                                                    QStringLiteral("2026-12-20 10:11:12"), QStringLiteral("10.0.0.1"), {}};
                snapshot.agentAway = words.contains(QLatin1String("away"));
                actions = policy.snapshot(snapshot, words.contains(QLatin1String("focused")), now);
            } else if (event == QLatin1String("ended")) {
                actions = policy.consoleEnded(now);
            } else if (event == QLatin1String("title")) {
                actions = policy.customerWaits(words.contains(QLatin1String("front")));
            } else if (event == QLatin1String("tick")) {
                actions = policy.tick(now);
            } else if (event == QLatin1String("focus")) {
                actions = policy.windowFocused();
            } else if (event == QLatin1String("closed")) {
                policy.noticeClosed();
            } else if (event == QLatin1String("test")) {
                actions = policy.test();
            } else if (event == QLatin1String("test-ends")) {
                actions = policy.testBlinkEnded();
            } else if (event == QLatin1String("set")) {
                actions = policy.setSettings(applied(policy.settings(), words.mid(2)));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown event in ") + step));
            }
            QVERIFY2(describe(actions) == expected,
                     qPrintable(step + QStringLiteral(": got ") + describe(actions)));
        }
    }

    // What the notification tells of a snapshot.
    void theNewestWaitingRoom_data()
    {
        QTest::addColumn<QStringList>("rooms");  // "id|created|address" in the list's order
        QTest::addColumn<QString>("newest");     // "id|shown time|address"
        QTest::newRow("the highest number, wherever it stands") << QStringList{
            "2001|2026-12-20 10:11:12|10.0.0.1", "2003|2026-12-20 10:15:00#x|10.0.0.3", "2002|2026-12-20 10:12:00|10.0.0.2"}
            << "2003|10:15:00|10.0.0.3";
        QTest::newRow("numbers above text") << QStringList{"7|d 1:00|a", "x|d 2:00|b"} << "7|1:00|a";
        QTest::newRow("without numbers, the last") << QStringList{"a|d 1:00|a", "b|d 2:00|b"} << "b|2:00|b";
        QTest::newRow("a stamp without a blank is shown whole") << QStringList{"5|10:11:12#y| 10.0.0.5 "}
            << "5|10:11:12|10.0.0.5";
        QTest::newRow("a signed number is no number") << QStringList{"9|d 9:00|a", "+10|d 10:00|b"} << "9|9:00|a";
    }
    void theNewestWaitingRoom()
    {
        QFETCH(QStringList, rooms);
        QFETCH(QString, newest);
        ConsoleSnapshot snapshot;
        for (const QString &room : rooms)
            snapshot.waiting << WaitingRoom{room.section(u'|', 0, 0), room.section(u'|', 1, 1), room.section(u'|', 2, 2), {}};
        const WaitingRooms told = waitingRoomsOf(snapshot);
        QCOMPARE(told.count, int(rooms.size()));
        QCOMPARE(QStringList({told.newestRoom, told.newestTime, told.newestAddress}).join(u'|'), newest);
    }
};

QTEST_APPLESS_MAIN(TestAlertPolicy)
#include "tst_alertpolicy.moc"
