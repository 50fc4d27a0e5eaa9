/*
 * Drives a TitleBarDrag through one press and a scripted row of pointer moves, and checks which
 * move, if any, starts moving the window. Qt Test runs moveStartsAtTheDragDistance once for each
 * row of its _data function; the loop feeds the moves to moveStarts in order and keeps the index
 * of the one that answers true. The second test covers the end of a press by cancel and the start
 * of a new one. The order of calls matters: press comes first, and moveStarts is then asked with
 * the pointer's position and the buttons held at that moment.
 */
#include "shell/titlebardrag.h"

#include <QList>
#include <QTest>

namespace {
constexpr int Distance = 10;
const QPoint Press(400, 20);

struct Move {
    QPoint offset; // from the press
    Qt::MouseButtons buttons;
};
}

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace that holds Move.
Q_DECLARE_METATYPE(Move)

class TestTitleBarDrag : public QObject
{
    Q_OBJECT

private slots:
    void moveStartsAtTheDragDistance_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("movable");
        QTest::addColumn<QList<Move>>("moves");
        QTest::addColumn<int>("startsAt"); // index of the move that starts it, -1 for none

        const Qt::MouseButtons left = Qt::LeftButton;
        QTest::newRow("jitter of a click stays a click")
            << Qt::LeftButton << true << QList<Move>{{{2, 1}, left}, {{-3, 2}, left}, {{4, -5}, left}} << -1;
        QTest::newRow("one short of the distance")
            << Qt::LeftButton << true << QList<Move>{{{9, 0}, left}} << -1;
        QTest::newRow("at the distance across")
            << Qt::LeftButton << true << QList<Move>{{{5, 0}, left}, {{10, 0}, left}} << 1;
        // The distance is the sum of both axes, not the straight line: (4, -4) gives 8 and does
        // not start, (-5, 5) gives 10 and does, though it is only about 7 away as the crow flies.
        QTest::newRow("at the distance diagonally")
            << Qt::LeftButton << true << QList<Move>{{{4, -4}, left}, {{-5, 5}, left}} << 1;
        QTest::newRow("upwards")
            << Qt::LeftButton << true << QList<Move>{{{0, -12}, left}} << 0;
        QTest::newRow("only once")
            << Qt::LeftButton << true << QList<Move>{{{20, 0}, left}, {{40, 0}, left}} << 0;
        // The move without a button ends the press for good: the one after it is 40 away with the
        // left button held again, yet starts nothing.
        QTest::newRow("button released before the distance")
            << Qt::LeftButton << true << QList<Move>{{{3, 0}, left}, {{30, 0}, Qt::NoButton}, {{40, 0}, left}}
            << -1;
        QTest::newRow("another button held instead")
            << Qt::LeftButton << true << QList<Move>{{{30, 0}, Qt::MiddleButton}} << -1;
        QTest::newRow("middle button moves too")
            << Qt::MiddleButton << true << QList<Move>{{{30, 0}, Qt::MiddleButton}} << 0;
        QTest::newRow("right button opens the menu instead")
            << Qt::RightButton << true << QList<Move>{{{30, 0}, Qt::RightButton}} << -1;
        QTest::newRow("not movable in this mode")
            << Qt::LeftButton << false << QList<Move>{{{30, 0}, left}} << -1;
    }

    void moveStartsAtTheDragDistance()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, movable);
        QFETCH(QList<Move>, moves);
        QFETCH(int, startsAt);

        TitleBarDrag drag(Distance);
        drag.press(Press, button, movable);
        int started = -1;
        for (int i = 0; i < moves.size(); ++i) {
            if (drag.moveStarts(Press + moves[i].offset, moves[i].buttons)) {
                // A second start fails here, because started then already holds an index. This is
                // what the row "only once" relies on.
                QCOMPARE(started, -1);
                started = i;
            }
        }
        QCOMPARE(started, startsAt);
        QCOMPARE(drag.pressPosition(), Press);
    }

    void releaseAndDoubleClickEndThePress()
    {
        TitleBarDrag drag(Distance);
        drag.press(Press, Qt::LeftButton, true);
        QVERIFY(drag.isPending());
        drag.cancel();
        // 50 is well past the distance of 10, so it is the cancel that keeps this move from
        // starting.
        QVERIFY(!drag.moveStarts(Press + QPoint(50, 0), Qt::LeftButton));
        // The next press starts afresh from its own position.
        drag.press(Press + QPoint(100, 0), Qt::LeftButton, true);
        // Measured from the first press this would be 105 away, from the second it is 5. The next
        // line, at 110, is exactly 10 from the second press and starts.
        QVERIFY(!drag.moveStarts(Press + QPoint(105, 0), Qt::LeftButton));
        QVERIFY(drag.moveStarts(Press + QPoint(110, 0), Qt::LeftButton));
    }
};

QTEST_APPLESS_MAIN(TestTitleBarDrag)
#include "tst_titlebardrag.moc"
