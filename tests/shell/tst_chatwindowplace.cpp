// Where a chat-room window opens: beside the console, on its screen, inside
// the available area, cascaded; and the one size kept for all of them.

#include "shell/chatwindowplace.h"

#include <QtTest>

class TestChatWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<QRect>("console");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("openBefore");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1920, 1040);
        const QRect right(1920, 0, 1280, 984);  // a second screen right of the first
        QTest::newRow("right of the console") << QRect(100, 50, 700, 600) << screen << QSize(500, 400) << 0
                                              << QRect(800, 50, 500, 400);
        // Each window already open shifts the next one 32 pixels right and down: 800 + 32 = 832
        // and 50 + 32 = 82.
        QTest::newRow("second window cascaded") << QRect(100, 50, 700, 600) << screen << QSize(500, 400) << 1
                                                << QRect(832, 82, 500, 400);
        // On the right the window would end at 1900 + 500 = 2400, past 1920, so it ends where the
        // console begins: 1300 - 500 = 800.
        QTest::newRow("no room right: left of it") << QRect(1300, 50, 600, 600) << screen << QSize(500, 400) << 0
                                                   << QRect(800, 50, 500, 400);
        // On the left side the steps go left, away from the console, and still down: 800 - 64 =
        // 736 and 50 + 64 = 114.
        QTest::newRow("left, cascaded inwards") << QRect(1300, 50, 600, 600) << screen << QSize(500, 400) << 2
                                                << QRect(736, 114, 500, 400);
        // The right side would need 2200 and the left would start at -300, so the window overlaps
        // the console at 1920 - 500 = 1420.
        QTest::newRow("no room either side: at the right edge") << QRect(200, 100, 1500, 800) << screen
                                                                << QSize(500, 400) << 0 << QRect(1420, 100, 500, 400);
        // From 900 the window would end at 1300, so its top moves up to 1040 - 400 = 640.
        QTest::newRow("console low: kept on the screen") << QRect(100, 900, 700, 600) << screen << QSize(500, 400) << 0
                                                         << QRect(800, 640, 500, 400);
        QTest::newRow("too big: fitted") << QRect(100, 50, 700, 600) << screen << QSize(3000, 2000) << 0
                                         << QRect(0, 0, 1920, 1040);
        QTest::newRow("console on the second screen") << QRect(2000, 100, 600, 700) << right << QSize(500, 400) << 0
                                                      << QRect(2600, 100, 500, 400);
        // One step down still fits (82 + 400 = 482 of 500), a second does not (514), so the fifth
        // window is back at the first place.
        QTest::newRow("cascade starts again") << QRect(100, 50, 700, 600) << QRect(0, 0, 1400, 500)
                                              << QSize(500, 400) << 4 << QRect(800, 50, 500, 400);
        QTest::newRow("offset available area") << QRect(100, 50, 700, 600) << QRect(0, 30, 1920, 1010)
                                               << QSize(500, 400) << 0 << QRect(800, 50, 500, 400);
    }
    void place()
    {
        QFETCH(QRect, console);
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(int, openBefore);
        QFETCH(QRect, expected);
        const QRect placed = ChatWindowPlace::place(console, available, size, openBefore);
        QCOMPARE(placed, expected);
        // This holds for the oversized row too, because the size is cut before the window is
        // placed.
        QVERIFY(available.contains(placed));
    }

    void sizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");  // invalid: unusable
        QTest::newRow("plain") << "640,480" << QSize(640, 480);
        QTest::newRow("blanks") << " 640 , 480 " << QSize(640, 480);
        // This is well formed but refused, as a size also has a lower limit.
        QTest::newRow("too small") << "20,20" << QSize();
        QTest::newRow("not numbers") << "a,b" << QSize();
        QTest::newRow("three parts") << "1,2,3" << QSize();
        QTest::newRow("empty") << "" << QSize();
    }
    void sizeText()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const std::optional<QSize> read = ChatWindowPlace::sizeFromText(text);
        // A default QSize is invalid, so one column gives both the expected size and the case of
        // no result.
        QCOMPARE(read.has_value(), size.isValid());
        if (read) {
            QCOMPARE(*read, size);
            // Writing a size and reading it back must give the same size.
            QCOMPARE(ChatWindowPlace::sizeFromText(ChatWindowPlace::sizeText(*read)), read);
        }
    }
};

QTEST_GUILESS_MAIN(TestChatWindowPlace)
#include "tst_chatwindowplace.moc"
