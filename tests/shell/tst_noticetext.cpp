// The body of the notification for waiting customers: what a page put in a
// room's time and address reaches the desktop without bidi controls, each
// field at most 200 characters; how long the newest customer has waited; and
// the tray's tip.

#include "shell/alerts/desktopnotice.h"
#include "shell/alerts/traytip.h"

#include <QTest>

class TestNoticeText : public QObject
{
    Q_OBJECT

private slots:
    void body_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");

        // The 2 has to match rooms.count in body(), which builds the notice for each row.
        const QString head = QStringLiteral("2 个房间等待接待\n最新: ");
        const QString a199 = QString(199, QLatin1Char('a'));
        // The ellipsis counts towards the limit: 199 characters and the mark make 200.
        const QString cut = QString(199, QLatin1Char('1')) + QChar(0x2026);
        // One character on screen but two UTF-16 units in a QString, which is what the rows on
        // surrogate pairs rely on.
        const QString emoji = QStringLiteral("\U0001F600");

        QTest::newRow("plain") << "10:00:01" << "10.0.0.3" << head + "10:00:01  客户IP 10.0.0.3";
        QTest::newRow("override in the address")
            << "10:00:01" << QStringLiteral("\u202E10.0.0.3 查看\u202C")
            << head + "10:00:01  客户IP 10.0.0.3 查看";
        QTest::newRow("every kind of bidi control")
            << QStringLiteral("\u200E\u200F\u061C10:00\u2066\u2067\u2068\u2069")
            << QStringLiteral("\u202A\u202B\u202C\u202D\u202E1.2.3.4")
            << head + "10:00  客户IP 1.2.3.4";
        // With both fields empty after the controls are taken out, the whole second line is
        // dropped, not just its values.
        QTest::newRow("only controls count as nothing")
            << QStringLiteral("\u202E") << QStringLiteral("\u2067")
            << QStringLiteral("2 个房间等待接待");
        QTest::newRow("200 characters stay whole")
            << "10:00" << QString(200, QLatin1Char('1'))
            << head + "10:00  客户IP " + QString(200, QLatin1Char('1'));
        QTest::newRow("a huge address is cut at 200")
            << "10:00" << QString(10 * 1024 * 1024, QLatin1Char('1')) << head + "10:00  客户IP " + cut;
        QTest::newRow("a long time is cut at 200")
            << QString(201, QLatin1Char('1')) << "1.2.3.4" << head + cut + "  客户IP 1.2.3.4";
        // The 50 controls go before the length is measured; counted first, the 250 units would
        // lead to a cut and an ellipsis.
        QTest::newRow("controls do not count towards the length")
            << "10:00" << QString(200, QLatin1Char('1')) + QString(50, QChar(0x202E))
            << head + "10:00  客户IP " + QString(200, QLatin1Char('1'));
        // 198 + 2 + 2 = 202 units are too many. Cutting after 199 would keep the first half of the
        // emoji, so the cut moves back to 198 and the result is 199 units long with its ellipsis.
        QTest::newRow("no half surrogate pair at the cut")
            << "10:00" << QString(198, QLatin1Char('a')) + emoji + emoji
            << head + "10:00  客户IP " + QString(198, QLatin1Char('a')) + QChar(0x2026);
        // 197 + 2 + 2 = 201 units, and here the cut after 199 falls just behind the pair, so the
        // emoji is kept whole.
        QTest::newRow("a pair before the cut stays")
            << "10:00" << a199.left(197) + emoji + QStringLiteral("bb")
            << head + "10:00  客户IP " + a199.left(197) + emoji + QChar(0x2026);
    }

    void body()
    {
        QFETCH(QString, time);
        QFETCH(QString, address);
        QFETCH(QString, expected);

        WaitingRooms rooms;
        // newestWaitedSeconds is left at its default, and the expected texts count on that default
        // adding no line about the wait.
        rooms.count = 2;
        rooms.newestRoom = QStringLiteral("7");
        rooms.newestTime = time;
        rooms.newestAddress = address;
        const QString body = NoticeText::body(rooms);
        // Comparing the lengths first makes a wrong cut fail with two plain numbers instead of two
        // long strings.
        QCOMPARE(body.size(), expected.size());
        QCOMPARE(body, expected);
    }

    // How long the newest customer has waited, in the body and the tip.
    void waitInTheBody_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("lastLine");
        // A wait of -1 means unknown. Like 0 it adds no line, so the last line is still the one
        // with the time and address.
        QTest::newRow("not known") << qint64(-1) << "最新: 10:00  客户IP 1.2.3.4";
        QTest::newRow("just come") << qint64(0) << "最新: 10:00  客户IP 1.2.3.4";
        QTest::newRow("seconds") << qint64(45) << "已等待 45 秒";
        QTest::newRow("a minute") << qint64(60) << "已等待 1 分 0 秒";
        QTest::newRow("minutes and seconds") << qint64(80) << "已等待 1 分 20 秒";
        // There is no unit above minutes: 3725 = 62 * 60 + 5.
        QTest::newRow("over an hour in minutes") << qint64(3725) << "已等待 62 分 5 秒";
    }
    void waitInTheBody()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, lastLine);
        WaitingRooms rooms;
        rooms.count = 1;
        rooms.newestTime = QStringLiteral("10:00");
        rooms.newestAddress = QStringLiteral("1.2.3.4");
        rooms.newestWaitedSeconds = seconds;
        // Looking at the last line alone covers both cases: the wait when there is one, the newest
        // customer when there is not.
        QCOMPARE(NoticeText::body(rooms).split(QLatin1Char('\n')).last(), lastLine);
    }

    void trayTip_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("outage");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("tip");
        QTest::newRow("nobody waits") << 0 << false << false << "" << "Quva在线客服系统";
        QTest::newRow("rooms wait") << 3 << false << false << "" << "Quva在线客服系统 - 3 个房间等待接待";
        // The outage replaces the count, although three rooms are waiting.
        QTest::newRow("the outage first") << 3 << true << false << "" << "Quva在线客服系统 - 连接中断";
        // The pause does not replace the count but is added after it.
        QTest::newRow("paused for a while") << 1 << false << true << "15:30"
                                            << "Quva在线客服系统 - 1 个房间等待接待 - 提醒已暂停至 15:30";
        // An empty until on a paused tip means that the pause lasts until the next login.
        QTest::newRow("paused until the next login") << 0 << false << true << ""
                                                     << "Quva在线客服系统 - 提醒已暂停至下次登录";
    }
    void trayTip()
    {
        QFETCH(int, waiting);
        QFETCH(bool, outage);
        QFETCH(bool, paused);
        QFETCH(QString, until);
        QFETCH(QString, tip);
        // The braces fill the fields by position, so the order here has to follow their
        // declaration.
        QCOMPARE(TrayTip::text({waiting, outage, paused, until}), tip);
    }
};

QTEST_GUILESS_MAIN(TestNoticeText)
#include "tst_noticetext.moc"
