// When the notification and the sound go out, as sequences of console cycles
// (room list reads), repeat ticks and focus changes on a clock of our own.
//
// A step reads "<ms> <event> [arguments] -> <expected>":
//   read N [away] [focused] [other]   the list shows N waiting rooms (other: the
//                                     newest is another room than before)
//   tick | focus | closed             a repeat is looked at; the window gets the
//                                     focus; the agent closed the notification
//   set key=value...                  the agent changes a setting
// Expected: "-" for nothing, else "post", "withdraw" and/or "sound".

#include "shell/alerts/alertdecision.h"

#include <QTest>

namespace {

// Works on its own copy and returns it, so settings not named keep their values. The settings
// column and the set step both come through here; a misspelt key aborts the run instead of testing
// the defaults unnoticed.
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
        else
            qFatal("unknown setting %s", qPrintable(key));
    }
    return settings;
}

// Gives the words in a fixed order, the notification before the sound, so a step must expect "post
// sound" and not "sound post". Post and Withdraw are values of one field, hence at most one of
// them appears.
QString describe(const AlertDecision::Actions &actions)
{
    QStringList parts;
    if (actions.notice == AlertDecision::Notice::Post)
        parts << QStringLiteral("post");
    if (actions.notice == AlertDecision::Notice::Withdraw)
        parts << QStringLiteral("withdraw");
    if (actions.sound)
        parts << QStringLiteral("sound");
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
}

} // namespace

class TestAlertDecision : public QObject
{
    Q_OBJECT

private slots:
    // Times are absolute milliseconds on the row's own clock, not gaps between steps. Rows with
    // empty settings rest on the defaults of AlertSettings, so changing a default can change what
    // they should expect.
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
        // The count stays at 1 while the newest room goes from 1001 to 1101: enough to post again,
        // but not a rise, so no sound.
        QTest::newRow("another room at the same count updates it") << "" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 other -> post"};
        QTest::newRow("nothing waits at the start") << "" << QStringList{
            "0 read 0 -> -", "30000 tick -> -"};

        // The first sound does not count towards the three repeats, which fall at 30000, 60000 and
        // 90000 and leave 120000 silent. The tick at 45000 comes only 15 s after a repeat.
        QTest::newRow("the sound repeats every 30 s up to the set number") << "repeats=3" << QStringList{
            "0 read 1 -> post sound", "29999 tick -> -", "30000 tick -> sound", "45000 tick -> -",
            "60000 tick -> sound", "90000 tick -> sound", "120000 tick -> -", "150000 tick -> -"};
        // Three intervals have passed by 95000, yet one sound goes out, and the next is due 30 s
        // after that tick, at 125000, rather than on the old grid at 120000.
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
        // The rise at 40000 restarts the interval and gives back the one repeat already used:
        // 60000 is only 20 s later, 70000 sounds, and 100000 finds no repeat left.
        QTest::newRow("a new rise starts the repeats anew") << "repeats=1" << QStringList{
            "0 read 1 -> post sound", "30000 tick -> sound", "40000 read 2 -> post sound",
            "60000 tick -> -", "70000 tick -> sound", "100000 tick -> -"};

        QTest::newRow("away alerts unless the agent asked otherwise") << "quiet=0" << QStringList{
            "0 read 1 away -> post sound", "30000 tick -> sound"};
        // A rise held back while away is not counted as told, so the same count of 1 alerts once
        // the agent is back.
        QTest::newRow("away and quiet: nothing, until back") << "quiet=1" << QStringList{
            "0 read 1 away -> -", "30000 tick -> -", "33000 read 1 -> post sound"};
        // Here the room was alerted before the agent left, so his return at the same count is no
        // rise, and the stopped repeat does not resume.
        QTest::newRow("going away stops a running repeat") << "quiet=1" << QStringList{
            "0 read 1 -> post sound", "3000 read 1 away -> -", "30000 tick -> -", "33000 read 1 -> -"};
        QTest::newRow("away and quiet still withdraws when nobody waits") << "quiet=1" << QStringList{
            "0 read 1 -> post sound", "3000 read 0 away -> withdraw"};

        QTest::newRow("notification off: the sound alone") << "notify=0" << QStringList{
            "0 read 1 -> sound", "3000 read 2 -> sound", "6000 read 0 -> -"};
        QTest::newRow("sound off: the notification alone") << "sound=0" << QStringList{
            "0 read 1 -> post", "30000 tick -> -", "33000 read 0 -> withdraw"};
        // After the agent closes the notification, another room at the same count does not bring
        // it back; a higher count does. With nothing on show, the empty list at 9000 asks for no
        // withdrawal.
        QTest::newRow("closed by the agent: a rise shows it again, nothing withdrawn") << "" << QStringList{
            "0 read 1 -> post sound", "1000 closed -> -", "3000 read 1 other -> -",
            "6000 read 2 -> post sound", "7000 closed -> -", "9000 read 0 -> -"};
        // The lowered number limits the repeats still to come: one has sounded at 30000, repeats=1
        // still allows 60000, and 90000 is silent. Switching the notification off withdraws it but
        // lets the sound run on.
        QTest::newRow("settings take effect at once") << "repeats=5" << QStringList{
            "0 read 1 -> post sound", "1000 set notify=0 -> withdraw", "30000 tick -> sound",
            "31000 set repeats=1 -> -", "60000 tick -> sound", "90000 tick -> -",
            "95000 read 2 -> sound", "96000 set sound=0 -> -", "125000 tick -> -"};
    }

    void sequences()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, steps);

        AlertDecision decision(applied(AlertSettings{}, settings.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
        int otherRoom = 0;
        for (const QString &step : steps) {
            const QStringList words = step.section(QStringLiteral(" -> "), 0, 0).split(QLatin1Char(' '));
            const QString expected = step.section(QStringLiteral(" -> "), 1);
            const qint64 now = words.at(0).toLongLong();
            const QString event = words.at(1);
            AlertDecision::Actions actions;
            if (event == QLatin1String("read")) {
                WaitingRooms rooms;
                rooms.count = words.at(2).toInt();
                if (words.contains(QLatin1String("other")))
                    ++otherRoom;
                // Count 2 gives room 1002, and count 1 after one "other" gives 1101. The offset
                // stays for the rest of the row, so later reads at that count name the same room.
                rooms.newestRoom = QString::number(1000 + rooms.count + 100 * otherRoom);
                rooms.agentAway = words.contains(QLatin1String("away"));
                actions = decision.roomsRead(rooms, words.contains(QLatin1String("focused")), now);
            } else if (event == QLatin1String("tick")) {
                actions = decision.tick(now);
            } else if (event == QLatin1String("focus")) {
                actions = decision.windowFocused();
            } else if (event == QLatin1String("closed")) {
                decision.noticeClosed();
            } else if (event == QLatin1String("set")) {
                // mid(2) drops the time and the event name. Starting from the current settings
                // keeps what earlier steps changed.
                actions = decision.setSettings(applied(decision.settings(), words.mid(2)));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown event in ") + step));
            }
            QVERIFY2(describe(actions) == expected,
                     qPrintable(step + QStringLiteral(": got ") + describe(actions)));
        }
    }
};

// No application object or event loop is needed, since times are handed in as arguments and the
// test waits for nothing.
QTEST_APPLESS_MAIN(TestAlertDecision)
#include "tst_alertdecision.moc"
