/*
 * Checks the arithmetic behind a window that draws its own title bar and margins, without opening
 * one. LayoutFrame turns a client size in pixels into rectangles in form units, FormUnits turns
 * those back into pixels, and edgeHitTest and edgePointer take positions in the same units,
 * measured against the layout's scaleWidth and scaleHeight. Resizing, fitting to a screen, start
 * bounds, minimum size and the rounded outline work on pixel sizes and rectangles instead. The
 * constants below hold the layout at the start size, and several tests measure against them.
 */
#include "shell/form3.h"
#include "shell/framegeometry.h"

#include <QTest>

// Lets FrameEdge travel through QVariant, which the data tables of edges and manualResize need for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(FrameEdge)

namespace {
// The start size: 10530 x 11535 twips.
const QSize StartSize(702, 769);
// These constants are initialised from top to bottom before main runs, so StartSize has to stay
// above Start, and Start above SW and SH.
const FrameLayout Start = LayoutFrame(StartSize);
const double SW = Start.scaleWidth;
const double SH = Start.scaleHeight;
// Width of the resize band in form units: 71 of them are about 5 px across, since 702 px span
// about 10013 units.
const qint16 B = borderWidthForPixels();
}

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// _data: that one fills a table, and the test runs once for each row. Renaming one of a pair
// without the other leaves the test without its rows.
class TestFrameGeometry : public QObject
{
    Q_OBJECT

private slots:
    // 10530 / 1.0516665 is about 10012.68 and 11535 / 0.9859092 about 11699.86, so the rounded
    // scale is 10013 x 11700 units.
    void scaleOfTheStartSize()
    {
        QVERIFY(qAbs(SW - 10530 / 1.0516665) < 1e-6);
        QVERIFY(qAbs(SH - 11535 / 0.9859092) < 1e-6);
        QCOMPARE(qRound(SW), 10013);
        QCOMPARE(qRound(SH), 11700);
        QCOMPARE(B, qint16(71));
    }

    void layoutAtAnySize_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("start size") << StartSize;
        QTest::newRow("smallest") << QSize(400, 570);
        QTest::newRow("full hd work area") << QSize(1920, 1040);
    }

    // Whatever the size: the title bar across the top, the content right
    // below it with the same narrow margins of the window's own surface, the
    // icon and the caption inside the title bar, and the caption buttons
    // where they were from the right edge.
    void layoutAtAnySize()
    {
        QFETCH(QSize, client);
        const FrameLayout l = LayoutFrame(client);
        const QRect title = FormUnits::toPixels(l.TT);
        const QRect content = FormUnits::toPixels(l.WB1);
        QCOMPARE(title, QRect(0, 0, client.width(), 32));
        // QRect::bottom() is the last row inside the rectangle, so the next one starts a row
        // further down.
        QCOMPARE(content.top(), title.bottom() + 1);
        QCOMPARE(content.left(), 3);
        // left + width is the first column past the content, so the difference is the margin
        // itself; QRect::right() is one less and would give 4.
        QCOMPARE(client.width() - (content.left() + content.width()), 3);
        QCOMPARE(client.height() - (content.top() + content.height()), 8);

        const QRect icon = FormUnits::toPixels(l.TT_icon);
        const QRect caption = FormUnits::toPixels(l.TT_caption);
        QVERIFY(title.contains(icon));
        QVERIFY(title.contains(caption));
        QVERIFY(icon.right() < caption.left());

        for (int i = 0; i < 4; ++i) {
            // Both distances are rounded to whole pixels on their own, so they can differ by one
            // although the button kept its place; hence the tolerance below.
            const int fromRight = client.width() - qRound(FormUnits::toPixelsX(l.cmdLeft[i]));
            const int atStart = StartSize.width() - qRound(FormUnits::toPixelsX(Start.cmdLeft[i]));
            QVERIFY2(qAbs(fromRight - atStart) <= 1, qPrintable(QStringLiteral("CMD(%1): %2 px from the right, %3 at the start size")
                                                                    .arg(i).arg(fromRight).arg(atStart)));
        }

        // The side margins are narrower than the resize band, so that all of
        // each resizes; the strip below the content is wider than it, so that
        // its upper part does nothing.
        const double middleY = l.WB1.center().y();
        QCOMPARE(edgeHitTest(QPointF(l.WB1.left() / 2, middleY), l.scaleWidth, l.scaleHeight, B), FrameEdge::Left);
        QCOMPARE(edgeHitTest(QPointF((l.WB1.right() + l.scaleWidth) / 2, middleY), l.scaleWidth, l.scaleHeight, B),
                 FrameEdge::Right);
        // One unit below the content is still roughly 120 units from the bottom edge, so the band
        // of 71 does not reach it.
        QCOMPARE(edgeHitTest(QPointF(l.scaleWidth / 2, l.WB1.bottom() + 1), l.scaleWidth, l.scaleHeight, B),
                 FrameEdge::None);
        QCOMPARE(edgeHitTest(QPointF(l.scaleWidth / 2, l.scaleHeight - 1), l.scaleWidth, l.scaleHeight, B),
                 FrameEdge::Bottom);
    }

    void layoutInPixelsAtStartSize()
    {
        // Margins of the window's own surface around the content: 3 px at the
        // sides, 8 px below; the title bar 32 px high.
        QCOMPARE(FormUnits::toPixels(Start.TT), QRect(0, 0, 702, 32));
        // The parts add up to the window: 3 + 696 + 3 = 702 across and 32 + 729 + 8 = 769 down.
        QCOMPARE(FormUnits::toPixels(Start.WB1), QRect(3, 32, 696, 729));
        QCOMPARE(FormUnits::toPixels(Start.TT_caption), QRect(32, 9, 273, 17));
        QCOMPARE(qRound(FormUnits::toPixelsX(Start.cmdLeft[0])), 576);
        QCOMPARE(qRound(FormUnits::toPixelsX(Start.cmdLeft[1])), 609);
        QCOMPARE(qRound(FormUnits::toPixelsX(Start.cmdLeft[2])), 642);
        // Index 3 is the leftmost button: the order on screen is 3, 0, 1, 2, and the checks below
        // follow it.
        QCOMPARE(qRound(FormUnits::toPixelsX(Start.cmdLeft[3])), 508);
        // With their pictures: the buttons stand side by side without
        // covering each other, and the hide button ends 17 px short of the
        // right edge.
        const auto left = [](int i) { return qRound(FormUnits::toPixelsX(Start.cmdLeft[i])); };
        // One past the last column of the picture, so a button may begin exactly where its
        // neighbour ends, which is why the checks use <=.
        const auto right = [&](int i) { return left(i) + Form3::sizeInPixels(i, Form3::State::Normal).width(); };
        QVERIFY(right(3) <= left(0));
        QVERIFY(right(0) <= left(1));
        QVERIFY(right(1) <= left(2));
        // The picture of button 2 runs from 642 to 685, and 702 - 685 leaves 17.
        QCOMPARE(StartSize.width() - right(2), 17);
    }

    void pixelRectsTile()
    {
        // Rounding each edge separately: the content starts where the title
        // bar ends, at any size.
        for (int h = 570; h < 700; ++h) {
            const FrameLayout l = LayoutFrame(QSize(500, h));
            // Rounding the top and the height of the title bar on their own could put its last row
            // one off from the content's first.
            QCOMPARE(FormUnits::toPixels(l.WB1).top(), FormUnits::toPixels(l.TT).bottom() + 1);
        }
    }

    void edges_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<FrameEdge>("edge");
        QTest::addColumn<int>("pointer");

        // Qt's FDiag cursor is the arrow from top left to bottom right and BDiag the other
        // diagonal, so the bottom-right corner takes the first and the bottom-left corner the
        // second. They are kept as int to match the pointer column.
        const int NWSE = Qt::SizeFDiagCursor, NESW = Qt::SizeBDiagCursor;
        const int WE = Qt::SizeHorCursor, NS = Qt::SizeVerCursor, Default = Qt::ArrowCursor;
        QTest::newRow("left margin") << QPointF(20, 6000) << FrameEdge::Left << WE;
        QTest::newRow("left edge column") << QPointF(0, 600) << FrameEdge::Left << WE;
        QTest::newRow("right margin") << QPointF(SW - 20, 6000) << FrameEdge::Right << WE;
        // The band is wider than the 45-unit margins: all of a margin resizes.
        QTest::newRow("left band beyond margin") << QPointF(70, 6000) << FrameEdge::Left << WE;
        // The limit itself belongs to the band: 71 units still resize and 71.5 no longer do. The
        // right and bottom limit rows check the same rule at SW - B and SH - B.
        QTest::newRow("left band limit") << QPointF(B, 6000) << FrameEdge::Left << WE;
        QTest::newRow("just past left band") << QPointF(B + 0.5, 6000) << FrameEdge::None << Default;
        QTest::newRow("right band beyond margin") << QPointF(SW - 70, 6000) << FrameEdge::Right << WE;
        QTest::newRow("right band limit") << QPointF(SW - B, 6000) << FrameEdge::Right << WE;
        QTest::newRow("just past right band") << QPointF(SW - B - 1, 6000) << FrameEdge::None << Default;
        QTest::newRow("bottom strip") << QPointF(5000, SH - 30) << FrameEdge::Bottom << NS;
        QTest::newRow("bottom band limit") << QPointF(5000, SH - B) << FrameEdge::Bottom << NS;
        // 100 units up is inside the 8 px strip, about 122 units high, but past the band of 71.
        QTest::newRow("strip above bottom band") << QPointF(5000, SH - 100) << FrameEdge::None << Default;
        QTest::newRow("bottom-left corner") << QPointF(10, SH - 10) << FrameEdge::BottomLeft << NESW;
        // 40 units from the side and 60 from the bottom are both within 71, so the two bands meet
        // and give the corner. At 80 from the bottom, in a row further down, the side alone is
        // left.
        QTest::newRow("left margin lower end") << QPointF(40, SH - 60) << FrameEdge::BottomLeft << NESW;
        QTest::newRow("bottom-right corner") << QPointF(SW - 10, SH - 10) << FrameEdge::BottomRight << NWSE;
        QTest::newRow("right margin lower end") << QPointF(SW - 40, SH - 60) << FrameEdge::BottomRight << NWSE;
        QTest::newRow("left margin, above bottom band") << QPointF(40, SH - 80) << FrameEdge::Left << WE;
        QTest::newRow("middle") << QPointF(SW / 2, SH / 2) << FrameEdge::None << Default;
        // Near the top the title bar takes the press; the bands themselves
        // reach up to the first row.
        QTest::newRow("top-left") << QPointF(10, 0) << FrameEdge::Left << WE;
    }

    void edges()
    {
        QFETCH(QPointF, pos);
        QFETCH(FrameEdge, edge);
        QFETCH(int, pointer);
        QCOMPARE(edgeHitTest(pos, SW, SH, B), edge);
        // The pointer is checked at the same position as the hit, so that the two functions cannot
        // drift apart unnoticed.
        QCOMPARE(int(edgePointer(pos, SW, SH, B)), pointer);
    }

    void pointerOrderDiffersFromHitTest()
    {
        // In a window narrower than two bands both side tests hold: the hit
        // test prefers the right edge, the pointer is the same double arrow.
        const double narrow = 100;
        // 50 is within 71 of the left edge and also past 100 - 71 = 29, where the right band
        // begins.
        QCOMPARE(edgeHitTest(QPointF(50, 500), narrow, SH, B), FrameEdge::Right);
        QCOMPARE(edgePointer(QPointF(50, 500), narrow, SH, B), Qt::SizeHorCursor);
    }

    void qtEdges()
    {
        QCOMPARE(toQtEdges(FrameEdge::None), Qt::Edges());
        QCOMPARE(toQtEdges(FrameEdge::Left), Qt::Edges(Qt::LeftEdge));
        QCOMPARE(toQtEdges(FrameEdge::BottomLeft), Qt::BottomEdge | Qt::LeftEdge);
        QCOMPARE(toQtEdges(FrameEdge::BottomRight), Qt::BottomEdge | Qt::RightEdge);
    }

    void manualResize_data()
    {
        QTest::addColumn<FrameEdge>("edge");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // The same rectangle as start in manualResize; the two have to change together, because
        // the expected rectangles are worked out from it.
        const QRect s(100, 100, 702, 769);
        // Only the direction of the dragged edge counts: 702 + 50 = 752, and the 30 down is
        // ignored.
        QTest::newRow("right wider") << FrameEdge::Right << QPoint(50, 30) << QRect(100, 100, 752, 769);
        // 702 - 500 = 202 is raised to the minimum of 400.
        QTest::newRow("right to minimum") << FrameEdge::Right << QPoint(-500, 0) << QRect(100, 100, 400, 769);
        QTest::newRow("left wider") << FrameEdge::Left << QPoint(-50, 0) << QRect(50, 100, 752, 769);
        // The right edge stays at 100 + 702 = 802, so with the width held at 400 the left edge
        // stops at 402 and not at 600.
        QTest::newRow("left to minimum keeps right edge")
            << FrameEdge::Left << QPoint(500, 0) << QRect(402, 100, 400, 769);
        QTest::newRow("bottom") << FrameEdge::Bottom << QPoint(80, -100) << QRect(100, 100, 702, 669);
        QTest::newRow("bottom to minimum") << FrameEdge::Bottom << QPoint(0, -400) << QRect(100, 100, 702, 570);
        QTest::newRow("bottom-left") << FrameEdge::BottomLeft << QPoint(-10, 20) << QRect(90, 100, 712, 789);
        // The drag asks for 9702 x 9769, and each dimension is held at its own maximum.
        QTest::newRow("bottom-right to maximum")
            << FrameEdge::BottomRight << QPoint(9000, 9000) << QRect(100, 100, 8000, 6000);
        QTest::newRow("none") << FrameEdge::None << QPoint(40, 40) << s;
    }

    void manualResize()
    {
        QFETCH(FrameEdge, edge);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        const QRect start(100, 100, 702, 769);
        QCOMPARE(resizedBounds(start, edge, delta, QSize(400, 570), QSize(8000, 6000)), expected);
    }

    void fitIntoScreen_data()
    {
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect fullHd(0, 0, 1920, 1040);
        QTest::newRow("inside stays") << QRect(200, 100, 702, 769) << fullHd << QRect(200, 100, 702, 769);
        QTest::newRow("title bar above the top")
            << QRect(300, -270, 702, 769) << fullHd << QRect(300, 0, 702, 769);
        QTest::newRow("below a top panel")
            << QRect(300, 10, 702, 769) << QRect(0, 24, 1280, 1000) << QRect(300, 24, 702, 769);
        // The size fits, so only the position changes: 1920 - 702 = 1218.
        QTest::newRow("off the right edge")
            << QRect(1500, 100, 702, 769) << fullHd << QRect(1218, 100, 702, 769);
        QTest::newRow("off the bottom") << QRect(200, 600, 702, 769) << fullHd << QRect(200, 271, 702, 769);
        QTest::newRow("left of a left dock")
            << QRect(-100, 100, 702, 769) << QRect(64, 0, 1856, 1080) << QRect(64, 100, 702, 769);
        QTest::newRow("shorter screen: shrunk to its height")
            << QRect(161, -85, 702, 769) << QRect(0, 0, 1024, 576) << QRect(161, 0, 702, 576);
        QTest::newRow("scale 2: shrunk below the limits to the screen")
            << QRect(-62, -258, 702, 769) << QRect(0, 0, 640, 500) << QRect(0, 0, 640, 500);
        QTest::newRow("second screen, its own area")
            << QRect(2000, -40, 702, 769) << QRect(1920, 0, 1280, 1024) << QRect(2000, 0, 702, 769);
        // The area ends at 1920 + 1280 = 3200 across and 1024 down, so the left becomes 3200 - 702
        // = 2498 and the top 1024 - 769 = 255.
        QTest::newRow("second screen, off its far edge")
            << QRect(3000, 500, 702, 769) << QRect(1920, 0, 1280, 1024) << QRect(2498, 255, 702, 769);
        QTest::newRow("smaller than the limits grows to them")
            << QRect(100, 100, 300, 400) << fullHd << QRect(100, 100, 400, 570);
        // The screen wins over the limits: the height grows from 400 towards 570 but stops at 500.
        QTest::newRow("grows only as far as the screen")
            << QRect(0, 0, 300, 400) << QRect(0, 0, 640, 500) << QRect(0, 0, 400, 500);
        QTest::newRow("no screen: untouched") << QRect(10, -300, 702, 769) << QRect() << QRect(10, -300, 702, 769);
    }

    void fitIntoScreen()
    {
        QFETCH(QRect, bounds);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // The :: picks the function under test; without it the name would find this slot.
        const QRect fitted = ::fitIntoScreen(bounds, available, QSize(400, 570));
        QCOMPARE(fitted, expected);
        // An empty area stands for no screen and cannot contain anything, so that row ends with
        // the comparison above.
        if (!available.isEmpty()) {
            QVERIFY(available.contains(fitted));
            // Fitting what is fitted changes nothing: a restore that runs
            // again from the resize it raised ends there.
            QCOMPARE(::fitIntoScreen(fitted, available, QSize(400, 570)), fitted);
        }
    }

    void startBoundsOnScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        // (1280 - 702) / 2 = 289, and (1000 - 769) / 2 = 115.5 is cut to 115.
        QTest::newRow("tall enough: centred at the start size")
            << QRect(0, 0, 1280, 1000) << QRect(289, 115, 702, 769);
        QTest::newRow("exactly the start size") << QRect(0, 0, 702, 769) << QRect(0, 0, 702, 769);
        QTest::newRow("shorter: full height, centred across")
            << QRect(0, 0, 1024, 576) << QRect(161, 0, 702, 576);
        QTest::newRow("below a top panel") << QRect(0, 24, 1366, 744) << QRect(332, 24, 702, 744);
        QTest::newRow("scale 2 on 1280x1024") << QRect(0, 0, 640, 500) << QRect(0, 0, 640, 500);
        // Centring starts from the area's own origin: 1920 + 289 = 2209.
        QTest::newRow("primary right of another") << QRect(1920, 0, 1280, 1000) << QRect(2209, 115, 702, 769);
    }

    void startBoundsOnScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(startBounds(StartSize, available), expected);
    }

    void trackingMinimumOnSmallScreens_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("room for the limits") << QRect(0, 0, 1920, 1040) << QSize(400, 570);
        // Each dimension is limited on its own: the height drops to 500 while the width keeps 400.
        QTest::newRow("shorter than 570") << QRect(0, 0, 640, 500) << QSize(400, 500);
        QTest::newRow("narrower than 400") << QRect(0, 0, 360, 740) << QSize(360, 570);
        // An empty area leaves the limits as they are instead of shrinking them to nothing.
        QTest::newRow("no screen") << QRect() << QSize(400, 570);
    }

    void trackingMinimumOnSmallScreens()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, expected);
        QCOMPARE(minimumTrackSizeOn(QSize(400, 570), available), expected);
    }

    void roundedOutline_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("start size") << StartSize;
        QTest::newRow("smallest") << QSize(400, 570);
        QTest::newRow("large") << QSize(8000, 6000);
    }

    void roundedOutline()
    {
        QFETCH(QSize, size);
        const QRegion r = roundRectRegion(size, 6, 6);
        // The edge checks use w / 2 and h / 2 to keep clear of the cut corners.
        const int w = size.width(), h = size.height();
        // Top row and left column stay outside.
        QVERIFY(!r.contains(QPoint(w / 2, 0)));
        QVERIFY(!r.contains(QPoint(0, h / 2)));
        // The edges inside them belong to the window, up to the last pixel.
        QVERIFY(r.contains(QPoint(w / 2, 1)));
        QVERIFY(r.contains(QPoint(1, h / 2)));
        QVERIFY(r.contains(QPoint(w - 1, h / 2)));
        QVERIFY(r.contains(QPoint(w / 2, h - 1)));
        QVERIFY(!r.contains(QPoint(w, h / 2)));
        // Every corner is cut.
        for (QPoint corner : {QPoint(1, 1), QPoint(w - 1, 1), QPoint(1, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY2(!r.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        // The cut stays small: three pixels further in on both axes the point is inside again.
        QVERIFY(r.contains(QPoint(4, 4)));
        QVERIFY(r.contains(QPoint(w - 4, h - 4)));
        // A few bands, not one per row.
        QVERIFY(r.rectCount() <= 9);
    }
};

// Starts a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestFrameGeometry)
#include "tst_framegeometry.moc"
