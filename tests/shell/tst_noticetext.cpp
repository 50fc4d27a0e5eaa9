// The body of the notification for waiting customers: what a page put in a
// room's time and address reaches the desktop without bidi controls, each
// field at most 200 characters.

#include "shell/alerts/desktopnotice.h"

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

        const QString head = QStringLiteral("2 个房间等待接待\n最新: ");
        const QString a199 = QString(199, QLatin1Char('a'));
        const QString cut = QString(199, QLatin1Char('1')) + QChar(0x2026);
        const QString emoji = QStringLiteral("\U0001F600");

        QTest::newRow("plain") << "10:00:01" << "10.0.0.3" << head + "10:00:01  客户IP 10.0.0.3";
        QTest::newRow("override in the address")
            << "10:00:01" << QStringLiteral("\u202E10.0.0.3 查看\u202C")
            << head + "10:00:01  客户IP 10.0.0.3 查看";
        QTest::newRow("every kind of bidi control")
            << QStringLiteral("\u200E\u200F\u061C10:00\u2066\u2067\u2068\u2069")
            << QStringLiteral("\u202A\u202B\u202C\u202D\u202E1.2.3.4")
            << head + "10:00  客户IP 1.2.3.4";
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
        QTest::newRow("controls do not count towards the length")
            << "10:00" << QString(200, QLatin1Char('1')) + QString(50, QChar(0x202E))
            << head + "10:00  客户IP " + QString(200, QLatin1Char('1'));
        QTest::newRow("no half surrogate pair at the cut")
            << "10:00" << QString(198, QLatin1Char('a')) + emoji + emoji
            << head + "10:00  客户IP " + QString(198, QLatin1Char('a')) + QChar(0x2026);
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
        rooms.count = 2;
        rooms.newestRoom = QStringLiteral("7");
        rooms.newestTime = time;
        rooms.newestAddress = address;
        const QString body = NoticeText::body(rooms);
        QCOMPARE(body.size(), expected.size());
        QCOMPARE(body, expected);
    }
};

QTEST_GUILESS_MAIN(TestNoticeText)
#include "tst_noticetext.moc"
