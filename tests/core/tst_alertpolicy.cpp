// What the client does when customers wait, as sequences of console
// snapshots and titles, repeat ticks, focus changes and the agent's settings
// on a clock of our own.
//
// A step reads "<ms> <event> [arguments] -> <expected>":
//   read N [away] [focused] [other] [lost]
//                                     a snapshot with N waiting rooms (other: the
//                                     newest is another room than before; lost:
//                                     the console's outage notice stands)
//   ended                             the page no longer holds the console
//   title [front]                     the title says a customer waits (front: the
//                                     agent works in the client)
//   tick | focus | closed             a repeat is looked at; the window gets the
//                                     focus; the agent closed the notification
//   test | test-ends                  the agent's test; its blink's time is up
//   set key=value...                  the agent changes a setting
//   pause MS | pause-login | resume | login
//                                     "暂停提醒" for MS, or until the next login;
//                                     its end by the agent; the agent logs in
// Rows run with the long-wait alert off unless they set escalate=seconds.
// Expected: "-" for nothing, else "lift", "blink", "stop-blink", "post",
// "post-urgent", "withdraw", "test", "sound", "outage" and/or "outage-withdrawn".

#include "core/alertpolicy.h"

#include <QTest>

namespace {

// Returns a copy of the settings with the key=value words applied; keys not named keep their
// value. It serves both a row's starting settings and a "set" step in the middle of a row.
// Switches go through int to bool, so 0 is off and another number is on.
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
        else if (key == QLatin1String("escalate"))
            settings.escalateAfterSeconds = value;
        else
            qFatal("unknown setting %s", qPrintable(key));
    }
    return settings;
}

// Puts the actions into words in a fixed order: lift, blink, stop-blink, the notice, sound,
// outage. Since the result is compared as one string, a row must list its expected words in this
// same order.
QString describe(const AlertPolicy::Actions &actions)
{
    QStringList parts;
    if (actions.lift)
        parts << QStringLiteral("lift");
    if (actions.blink)
        parts << QStringLiteral("blink");
    if (actions.stopBlink)
        parts << QStringLiteral("stop-blink");
    // Urgency shows up only together with a posted notification. An urgent alert with
    // notifications off reads as plain "sound" or "lift".
    if (actions.notice == AlertPolicy::Notice::Post)
        parts << (actions.urgent ? QStringLiteral("post-urgent") : QStringLiteral("post"));
    if (actions.notice == AlertPolicy::Notice::Withdraw)
        parts << QStringLiteral("withdraw");
    if (actions.notice == AlertPolicy::Notice::Test)
        parts << QStringLiteral("test");
    if (actions.sound)
        parts << QStringLiteral("sound");
    if (actions.outage == AlertPolicy::OutageNotice::Post)
        parts << QStringLiteral("outage");
    if (actions.outage == AlertPolicy::OutageNotice::Withdraw)
        parts << QStringLiteral("outage-withdrawn");
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
}

} // namespace

// Drives AlertPolicy by plain calls and hands it the time as a number of milliseconds, so 30 s or
// an hour pass without waiting. The table tests check what the policy asks for at each step,
// waitAndNextEvent when it wants to be called again, and the last test which room a notification
// names.
class TestAlertPolicy : public QObject
{
    Q_OBJECT

private slots:
    // A row holds settings and the steps of one policy. The times are absolute, not gaps between
    // steps, and must not run backwards within a row.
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
        // The newest room changes from 1002 to 1001 here, so the notification is posted anew, but
        // a falling count makes no sound.
        QTest::newRow("a room taken updates it quietly") << "" << QStringList{
            "0 read 2 -> post sound", "3000 read 1 -> post", "6000 read 1 -> -"};
        // The id changes from 1001 to 1101 while the count stays 1: sound follows a rise of the
        // count, the notification also follows the newest room.
        QTest::newRow("another room at the same count updates it") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 other -> post"};
        QTest::newRow("nothing waits at the start") << "" << QStringList{
            "0 read 0 -> -", "30000 tick -> -"};

        // The first sound is not counted as a repeat: with repeats=3 it sounds at 0 and again at
        // 30000, 60000 and 90000. A tick one millisecond early does nothing.
        QTest::newRow("the sound repeats every 30 s up to the set number") << "repeats=3" << QStringList{
            "0 read 1 -> post sound", "29999 tick -> -", "30000 tick -> post sound", "45000 tick -> -",
            "60000 tick -> post sound", "90000 tick -> post sound", "120000 tick -> -", "150000 tick -> -"};
        // By 95000 three repeats would have been due, yet one is made. The next is due at 95000 +
        // 30000 = 125000, so a client that was held up does not sound in a burst.
        QTest::newRow("a late tick repeats once and counts from then") << "repeats=3" << QStringList{
            "0 read 1 -> post sound", "95000 tick -> post sound", "100000 tick -> -", "125000 tick -> post sound"};
        QTest::newRow("no repeats when set to none") << "repeats=0" << QStringList{
            "0 read 1 -> post sound", "30000 tick -> -"};
        // One room still waits, but the agent has evidently reacted, so the repeat ends with the
        // fall of the count.
        QTest::newRow("a room taken stops the repeat") << "" << QStringList{
            "0 read 2 -> post sound", "3000 read 1 -> post", "30000 tick -> -"};
        QTest::newRow("nobody waiting stops the repeat") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 0 -> withdraw", "30000 tick -> -"};
        // The same count read after the focus is no rise and does not start the repeat again.
        QTest::newRow("focusing the window stops the repeat") << "" << QStringList{
            "0 read 1 -> post sound", "10000 focus -> -", "30000 tick -> -", "33000 read 1 -> -"};
        QTest::newRow("a rise while focused sounds once, no repeat") << "" << QStringList{
            "0 read 1 focused -> post sound", "30000 tick -> -"};
        // The single repeat is used up at 30000. The rise at 40000 restores the number and moves
        // the clock, so the next one is due at 70000 and not at 60000.
        QTest::newRow("a new rise starts the repeats anew") << "repeats=1" << QStringList{
            "0 read 1 -> post sound", "30000 tick -> post sound", "40000 read 2 -> post sound",
            "60000 tick -> -", "70000 tick -> post sound", "100000 tick -> -"};

        QTest::newRow("away alerts unless the agent asked otherwise") << "quiet=0" << QStringList{
            "0 read 1 away -> post sound", "30000 tick -> post sound"};
        // A room held back while away still counts as not alerted, so the first snapshot after the
        // return alerts although the count is still 1.
        QTest::newRow("away and quiet: nothing, until back") << "quiet=1" << QStringList{
            "0 read 1 away -> -", "30000 tick -> -", "33000 read 1 -> post sound"};
        // Here the room was alerted before the agent went away. The return therefore brings
        // neither a new alert nor the old repeat, and the notification is left standing meanwhile.
        QTest::newRow("going away stops a running repeat") << "quiet=1" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 away -> -", "30000 tick -> -", "33000 read 1 -> -"};
        QTest::newRow("away and quiet still withdraws when nobody waits") << "quiet=1" << QStringList{
            "0 read 1 -> post sound", "3000 read 0 away -> withdraw"};

        // With no notification posted there is nothing to withdraw when the count falls to 0.
        QTest::newRow("notification off: the sound alone") << "notify=0" << QStringList{
            "0 read 1 -> sound", "3000 read 2 -> sound", "6000 read 0 -> -"};
        // The repeat belongs to the sound: with the sound off the notification is not posted again
        // at 30000 either.
        QTest::newRow("sound off: the notification alone") << "sound=0" << QStringList{
            "0 read 1 -> post", "30000 tick -> -", "33000 read 0 -> withdraw"};
        // After the agent closed it, another room at the same count does not bring the
        // notification back; a rise does. Once closed, it is not withdrawn when the rooms are
        // gone.
        QTest::newRow("closed by the agent: a rise shows it again, nothing withdrawn") << "" << QStringList{
            "0 read 1 -> post sound", "1000 closed -> -", "3000 read 1 other -> -",
            "6000 read 2 -> post sound", "7000 closed -> -", "9000 read 0 -> -"};
        // One repeat is made at 30000 before the number falls from 5 to 1. The new number limits
        // what is still to come, so one more sounds at 60000 and none at 90000. The rise at 95000
        // would repeat at 125000, had the sound not been switched off.
        QTest::newRow("settings take effect at once") << "repeats=5" << QStringList{
            "0 read 1 -> post sound", "1000 set notify=0 -> withdraw", "30000 tick -> sound",
            "31000 set repeats=1 -> -", "60000 tick -> sound", "90000 tick -> -",
            "95000 read 2 -> sound", "96000 set sound=0 -> -", "125000 tick -> -"};

        // Leaving the console also forgets the rooms, so the same room read afterwards is a rise
        // again.
        QTest::newRow("the page leaves the console: withdrawn, no repeat") << "" << QStringList{
            "0 read 1 -> post sound", "3000 ended -> withdraw", "30000 tick -> -", "33000 read 1 -> post sound"};
        // Unlike a snapshot, a title is not compared with the one before: each one lifts and
        // blinks again unless the client is in front.
        QTest::newRow("the title lifts and blinks, not over the agent's work") << "" << QStringList{
            "0 title -> lift blink", "3000 title front -> -", "6000 title -> lift blink"};
        QTest::newRow("the title as chosen: lift only") << "blink=0" << QStringList{"0 title -> lift"};
        QTest::newRow("the title as chosen: blink only") << "lift=0" << QStringList{"0 title -> blink"};
        // The lift and blink settings govern the title's alerts; the notification and sound of a
        // snapshot do not depend on them.
        QTest::newRow("the title as chosen: neither") << "lift=0 blink=0" << QStringList{
            "0 title -> -", "0 read 1 -> post sound"};
        // Switching the setting off has to end a blink already running, not just prevent the next
        // one.
        QTest::newRow("a blink switched off stops now") << "" << QStringList{
            "0 title -> lift blink", "1000 set blink=0 -> stop-blink", "3000 title -> lift"};
        // The test's notice is a kind of its own, separate from a post for waiting rooms, and the
        // blink it started is ended by its own step.
        QTest::newRow("the test: every alert that is on") << "" << QStringList{
            "0 test -> lift blink test sound", "5000 test-ends -> stop-blink"};
        QTest::newRow("the test as chosen") << "notify=0 sound=0 lift=0" << QStringList{
            "0 test -> blink", "5000 test-ends -> stop-blink"};
        // The snapshot itself asks for no blink, but with a room waiting the end of the test must
        // not stop the one that runs.
        QTest::newRow("a customer who came meanwhile keeps the test's blink") << "" << QStringList{
            "0 test -> lift blink test sound", "3000 read 1 -> post sound", "5000 test-ends -> -"};

        // A customer waiting longer than the agent's limit.
        QTest::newRow("a long wait is alerted once more, urgent, over the agent's work") << "escalate=60 repeats=0"
            << QStringList{"0 read 1 focused -> post sound", "3000 read 1 focused -> -",
                           "60000 tick -> lift post-urgent sound", "63000 read 1 -> -", "120000 tick -> -"};
        // The wait is counted per room from the snapshot that first showed it: 1001 from 0 is due
        // at 60000, 1002 from 30000 is due at 90000.
        QTest::newRow("each room once") << "escalate=60 repeats=0" << QStringList{
            "0 read 1 -> post sound", "30000 read 2 -> post sound", "60000 tick -> lift post-urgent sound",
            "63000 read 2 -> -", "90000 tick -> lift post-urgent sound", "120000 tick -> -"};
        // Room 1001 returns under the same id, but its absence at 30000 ended the first wait. The
        // limit runs from 40000, so it is reached at 100000 and not at 60000.
        QTest::newRow("a room taken and waiting again waits anew") << "escalate=60 repeats=0" << QStringList{
            "0 read 1 -> post sound", "30000 read 0 -> withdraw", "40000 read 1 -> post sound",
            "60000 tick -> -", "100000 tick -> lift post-urgent sound"};
        // A snapshot checks the limit as well as a tick does, so a late timer does not lose the
        // alert.
        QTest::newRow("seen late: alerted at the next snapshot") << "escalate=60 repeats=0" << QStringList{
            "0 read 1 -> post sound", "61000 read 1 -> lift post-urgent sound"};
        // Without notification and lift the urgent alert is down to its sound, which comes even
        // though repeats are set to none.
        QTest::newRow("the long wait as chosen: no notification, no lift") << "escalate=60 repeats=0 notify=0 lift=0"
            << QStringList{"0 read 1 -> sound", "60000 tick -> sound"};
        QTest::newRow("away and quiet: no long-wait alert") << "escalate=60 quiet=1" << QStringList{
            "0 read 1 away -> -", "60000 tick -> -"};

        // "暂停提醒": no notification and no sound until its end.
        QTest::newRow("a pause takes the notification away until it ends") << "repeats=3" << QStringList{
            "0 read 1 -> post sound", "1000 pause 900000 -> withdraw", "3000 read 2 -> -", "30000 tick -> -",
            "901000 tick -> post sound", "904000 read 2 -> -"};
        // The room that came during the pause is alerted by the login itself, without waiting for
        // a snapshot, and the next snapshot does not alert it again.
        QTest::newRow("a pause until the next login") << "" << QStringList{
            "0 pause-login -> -", "3000 read 1 -> -", "30000 tick -> -", "40000 login -> post sound",
            "43000 read 1 -> -"};
        // Ending the pause catches up on room 1001, after which the rise to 2 alerts in the normal
        // way.
        QTest::newRow("the agent ends the pause") << "" << QStringList{
            "0 pause 3600000 -> -", "1000 read 1 -> -", "2000 resume -> post sound", "5000 read 2 -> post sound"};
        // A timed pause outlasts the login and ends with the tick at exactly 0 + 900000.
        QTest::newRow("a login ends only a pause until the login") << "" << QStringList{
            "0 pause 900000 -> -", "1000 login -> -", "3000 read 1 -> -", "900000 tick -> post sound"};
        QTest::newRow("a pause keeps the title's lift and blink") << "" << QStringList{
            "0 pause-login -> -", "1000 title -> lift blink"};
        // The room is first seen at 1000, so its limit of 60 s is reached at 61000. The pause
        // holds back notification and sound, not the lift.
        QTest::newRow("a long wait while paused lifts only") << "escalate=60 repeats=0" << QStringList{
            "0 pause-login -> -", "1000 read 1 -> -", "61000 tick -> lift"};

        // The lists do not answer: told once after 30 s, taken back when they do.
        QTest::newRow("an outage of 30 s is told once") << "" << QStringList{
            "0 read 0 lost -> -", "29999 tick -> -", "30000 tick -> outage", "33000 read 0 lost -> -",
            "60000 tick -> -", "63000 read 0 -> outage-withdrawn", "66000 read 0 -> -"};
        // The good snapshot at 9000 ends the outage, so the tick at 30000 finds nothing to tell.
        QTest::newRow("a short outage tells nothing") << "" << QStringList{
            "0 read 0 lost -> -", "9000 read 0 -> -", "30000 tick -> -"};
        // A snapshot also notices that the 30 s are over; the waiting room is alerted on its own
        // account at the start.
        QTest::newRow("an outage seen late is told at the next snapshot") << "" << QStringList{
            "0 read 1 lost -> post sound", "31000 read 1 lost -> outage"};
        QTest::newRow("the page leaves the console: the outage notice goes") << "" << QStringList{
            "0 read 0 lost -> -", "30000 tick -> outage", "31000 ended -> outage-withdrawn"};
        QTest::newRow("no outage notice while paused or with notifications off") << "notify=0" << QStringList{
            "0 read 0 lost -> -", "30000 tick -> -", "60000 read 0 lost -> -"};
    }

    // Plays a row's steps against one policy, so the outcome of a step depends on those before it.
    // A step is split at the arrow into the event's words and the expected text.
    void sequences()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, steps);

        AlertSettings base;
        // Set before the row's own settings are applied, so that escalate=60 in a row can override
        // it.
        base.escalateAfterSeconds = 0;
        AlertPolicy policy(applied(base, settings.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
        // Kept across the steps: after "read 1 other" later reads go on with the ids 1101, 1102
        // and so on, as the same rooms still waiting.
        int otherRoom = 0;
        for (const QString &step : steps) {
            const QStringList words = step.section(QStringLiteral(" -> "), 0, 0).split(QLatin1Char(' '));
            const QString expected = step.section(QStringLiteral(" -> "), 1);
            const qint64 now = words.at(0).toLongLong();
            const QString event = words.at(1);
            // Stays empty for an event that returns nothing, such as "closed", so its expected
            // text is "-".
            AlertPolicy::Actions actions;
            if (event == QLatin1String("read")) {
                if (words.contains(QLatin1String("other")))
                    ++otherRoom;
                ConsoleSnapshot snapshot;
                // Two waiting rooms are 1001 and 1002. Ids rise with the position, so the last is
                // the newest, and going from 2 to 1 takes away 1002 while 1001 keeps its wait.
                for (int i = 1; i <= words.at(2).toInt(); ++i)
                    snapshot.waiting << WaitingRoom{QString::number(1000 + 100 * otherRoom + i),
                                                    QStringLiteral("2026-12-20 10:11:12"), QStringLiteral("10.0.0.1"), {}};
                snapshot.agentAway = words.contains(QLatin1String("away"));
                snapshot.connectionLost = words.contains(QLatin1String("lost"));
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
            } else if (event == QLatin1String("pause")) {
                // The step gives a length, the policy takes a point in time: a pause of 900000 at
                // 1000 ends at 901000.
                actions = policy.pauseUntil(now + words.at(2).toLongLong());
            } else if (event == QLatin1String("pause-login")) {
                actions = policy.pauseUntilNextLogin();
            } else if (event == QLatin1String("resume")) {
                actions = policy.resume(now);
            } else if (event == QLatin1String("login")) {
                actions = policy.loggedIn(now);
            } else if (event == QLatin1String("set")) {
                // Builds on the policy's present settings, so earlier "set" steps of the row stay
                // in force. The first two words, time and event, are skipped.
                actions = policy.setSettings(applied(policy.settings(), words.mid(2)));
            } else {
                // A mistyped event fails the row instead of passing as a step that did nothing.
                QFAIL(qPrintable(QStringLiteral("unknown event in ") + step));
            }
            // Leaves the row at the first step that differs, since the later ones would start from
            // an unexpected state.
            QVERIFY2(describe(actions) == expected,
                     qPrintable(step + QStringLiteral(": got ") + describe(actions)));
        }
    }

    // The notification tells how long the newest customer has waited, as
    // the client saw it, anew at each repeat; the timer is armed for what
    // comes next.
    void waitAndNextEvent()
    {
        // Three repeats and a limit of 100 s make the two timers interleave: after the second room
        // at 20000 repeats are due at 50000, 80000 and 110000, the long waits at 100000 and
        // 120000.
        AlertSettings settings;
        settings.soundRepeats = 3;
        settings.escalateAfterSeconds = 100;
        AlertPolicy policy(settings);
        ConsoleSnapshot one;
        one.waiting << WaitingRoom{QStringLiteral("1001"), QStringLiteral("d 10:00:00"), QStringLiteral("a"), {}};
        ConsoleSnapshot two = one;
        two.waiting << WaitingRoom{QStringLiteral("1002"), QStringLiteral("d 10:00:20"), QStringLiteral("b"), {}};

        // No value means that no timer is needed.
        QCOMPARE(policy.nextEventAt(), std::nullopt);
        policy.snapshot(one, false, 0);
        // The wait starts with the first snapshot that shows the room; the time in its created
        // text plays no part.
        QCOMPARE(policy.rooms().newestWaitedSeconds, 0);
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(30000));
        policy.snapshot(two, false, 20000);
        QCOMPARE(policy.rooms().newestRoom, QStringLiteral("1002"));
        QCOMPARE(policy.rooms().newestWaitedSeconds, 0);
        // The rise replaces the repeat due at 30000 by one at 20000 + 30000.
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(50000));
        QCOMPARE(policy.tick(50000).notice, AlertPolicy::Notice::Post);
        // Room 1002 was first seen at 20000, so at 50000 it has waited 30 s. The tick brings the
        // figure up to date without a new snapshot.
        QCOMPARE(policy.rooms().newestWaitedSeconds, 30);
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(80000));
        policy.tick(80000);
        // Room 1001's long wait comes before the last repeat.
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(100000));
        QVERIFY(policy.tick(100000).urgent);
        // The long-wait alert does not move the repeat, which still follows from the last one at
        // 80000.
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(110000));
        QVERIFY(!policy.tick(110000).urgent);
        // The three repeats are used up, which leaves the limit of room 1002, 20000 + 100000.
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(120000));
        QVERIFY(policy.tick(120000).urgent);
        // Both rooms still wait, but each has had its urgent alert, so nothing more is scheduled.
        QCOMPARE(policy.nextEventAt(), std::nullopt);

        QVERIFY(policy.pauseUntil(500000).notice == AlertPolicy::Notice::Withdraw);
        // The end of a pause is an event of its own; without it no tick would be due to bring the
        // notification back.
        QCOMPARE(policy.nextEventAt(), std::optional<qint64>(500000));
    }

    // What the notification tells of a snapshot.
    void theNewestWaitingRoom_data()
    {
        QTest::addColumn<QStringList>("rooms");  // "id|created|address" in the list's order
        QTest::addColumn<QString>("newest");     // "id|shown time|address"
        // The place in the list does not matter. The shown time is what follows the blank, cut at
        // the "#", so "2026-12-20 10:15:00#x" becomes "10:15:00".
        QTest::newRow("the highest number, wherever it stands") << QStringList{
            "2001|2026-12-20 10:11:12|10.0.0.1", "2003|2026-12-20 10:15:00#x|10.0.0.3", "2002|2026-12-20 10:12:00|10.0.0.2"}
            << "2003|10:15:00|10.0.0.3";
        // A numeric id wins over a text id even if the text stands later in the list.
        QTest::newRow("numbers above text") << QStringList{"7|d 1:00|a", "x|d 2:00|b"} << "7|1:00|a";
        QTest::newRow("without numbers, the last") << QStringList{"a|d 1:00|a", "b|d 2:00|b"} << "b|2:00|b";
        // The "#" part is cut here as well, and the blanks around the address are trimmed.
        QTest::newRow("a stamp without a blank is shown whole") << QStringList{"5|10:11:12#y| 10.0.0.5 "}
            << "5|10:11:12|10.0.0.5";
        // Read as a number, "+10" would beat 9. It counts as text, so room 9 is the newest.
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
        // The three fields are joined again in the form of the expected text, so one comparison
        // covers them and a failure shows them together.
        QCOMPARE(QStringList({told.newestRoom, told.newestTime, told.newestAddress}).join(u'|'), newest);
    }
};

// Runs without an application object, which suffices because the policy is given its time and
// needs no event loop.
QTEST_APPLESS_MAIN(TestAlertPolicy)
#include "tst_alertpolicy.moc"
