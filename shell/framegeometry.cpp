/*
 * Converts between form units and pixels, computes where the parts of the window go, and does the
 * arithmetic for edge resizing, screen placement and the rounded outline. The functions depend on
 * their arguments alone and keep no state between calls. Layout and hit tests work in form units,
 * while bounds, track sizes and the region are in pixels, so a pointer position has to pass
 * through fromPixels before it reaches edgeHitTest or edgePointer. Those two share EdgeTests, and
 * resizedBounds takes the edge that the hit test found.
 */
#include "shell/framegeometry.h"

#include "shell/shellmode.h"

#include <QPainterPath>
#include <QPolygon>

#include <cmath>

namespace FormUnits {
double toPixelsX(double units) { return Twips::toPixels(units * TwipsPerUnitX); }
double toPixelsY(double units) { return Twips::toPixels(units * TwipsPerUnitY); }
double fromPixelsX(double px) { return Twips::fromPixels(px) / TwipsPerUnitX; }
double fromPixelsY(double px) { return Twips::fromPixels(px) / TwipsPerUnitY; }
double fromTwipsX(double twips) { return twips / TwipsPerUnitX; }
double fromTwipsY(double twips) { return twips / TwipsPerUnitY; }

QRect toPixels(const QRectF &units)
{
    // The far edges are rounded from left + width and top + height, not from a rounded size. The
    // title bar's bottom at 480 units is 480 * 0.9859092 / 15 = 31.5 px, rounded to 32, and
    // content starting at 480 units gets the same 32.
    const int left = qRound(toPixelsX(units.left()));
    const int top = qRound(toPixelsY(units.top()));
    const int right = qRound(toPixelsX(units.left() + units.width()));
    const int bottom = qRound(toPixelsY(units.top() + units.height()));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QPointF fromPixels(const QPointF &px)
{
    return QPointF(fromPixelsX(px.x()), fromPixelsY(px.y()));
}
}

qint16 borderWidthForPixels(int px)
{
    // For the default 5 px: 75 twips / 1.0516665 = 71.3, so 71 units.
    return qint16(qRound(FormUnits::fromPixelsX(px)));
}

namespace {
constexpr double TitleHeight = 480;
constexpr double SideMarginTotal = 90;
constexpr double BottomMargin = 120;
constexpr double IconBox = 320;
constexpr double IconLeft = 120;
constexpr double CaptionLeft = 450;
// The caption label's size is given in twips.
constexpr double CaptionWidthTwips = 4095;
constexpr double CaptionHeightTwips = 255;
constexpr double FirstButtonFromRight = 1800;
}

FrameLayout LayoutFrame(const QSize &clientPx)
{
    FrameLayout l;
    l.scaleWidth = FormUnits::fromPixelsX(clientPx.width());
    l.scaleHeight = FormUnits::fromPixelsY(clientPx.height());

    l.TT = QRectF(0, 0, l.scaleWidth, TitleHeight);
    l.WB1 = QRectF(SideMarginTotal / 2, l.TT.height(), l.scaleWidth - SideMarginTotal,
                   l.scaleHeight - l.TT.height() - BottomMargin);
    l.TT_icon = QRectF(IconLeft, TitleHeight / 2 - IconBox / 2 + 20, IconBox, IconBox);
    l.TT_caption = QRectF(CaptionLeft, TitleHeight / 2 - 100,
                          FormUnits::fromTwipsX(CaptionWidthTwips),
                          FormUnits::fromTwipsY(CaptionHeightTwips));

    // The offsets chain from the first button: the lefts lie 1800, 1320, 855 and 2760 units from
    // the right edge, so the order on screen is 3, 0, 1, 2. Changing cmdLeft[0] shifts all four.
    l.cmdLeft[0] = l.scaleWidth - FirstButtonFromRight;
    l.cmdLeft[1] = l.cmdLeft[0] + 480;
    l.cmdLeft[2] = l.cmdLeft[1] + 465;
    l.cmdLeft[3] = l.cmdLeft[0] - 960;
    return l;
}

namespace {
// The sums are compared in single precision, like the positions reported
// by the mouse events.
struct EdgeTests {
    bool right, bottom, left, aboveBottom, beforeRight;
    EdgeTests(QPointF pos, double sw, double sh, qint16 b)
    {
        const float x = float(pos.x()), y = float(pos.y());
        const float w = float(sw), h = float(sh), bw = float(b);
        right = bw + x >= w;
        bottom = bw + y >= h;
        left = x <= bw;
        aboveBottom = y <= h;
        beforeRight = x <= w;
    }
};
}

FrameEdge edgeHitTest(QPointF pos, double scaleWidth, double scaleHeight, qint16 borderWidth)
{
    // Corners are tested first because the single-edge tests hold there as well and would win. No
    // test looks for the top edge, so a press there grabs nothing unless it lies in a side band.
    const EdgeTests t(pos, scaleWidth, scaleHeight, borderWidth);
    if (t.right && t.bottom)
        return FrameEdge::BottomRight;
    if (t.bottom && t.left)
        return FrameEdge::BottomLeft;
    if (t.right && t.aboveBottom)
        return FrameEdge::Right;
    if (t.bottom && t.beforeRight)
        return FrameEdge::Bottom;
    if (t.left && t.aboveBottom)
        return FrameEdge::Left;
    return FrameEdge::None;
}

Qt::CursorShape edgePointer(QPointF pos, double scaleWidth, double scaleHeight, qint16 borderWidth)
{
    // The tests must keep the order used in edgeHitTest, or the pointer would promise a different
    // resize from the one a press starts.
    const EdgeTests t(pos, scaleWidth, scaleHeight, borderWidth);
    if (t.right && t.bottom)
        return Qt::SizeFDiagCursor;
    if (t.bottom && t.left)
        return Qt::SizeBDiagCursor;
    if ((t.right && t.aboveBottom) || (t.left && t.aboveBottom))
        return Qt::SizeHorCursor;
    if (t.bottom && t.beforeRight)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

Qt::Edges toQtEdges(FrameEdge edge)
{
    switch (edge) {
    case FrameEdge::None:
        return {};
    case FrameEdge::Left:
        return Qt::LeftEdge;
    case FrameEdge::Right:
        return Qt::RightEdge;
    case FrameEdge::Bottom:
        return Qt::BottomEdge;
    case FrameEdge::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FrameEdge::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    }
    return {};
}

QRect resizedBounds(const QRect &start, FrameEdge edge, QPoint delta,
                    const QSize &minimum, const QSize &maximum)
{
    // Sizes are computed from start, so delta is the whole distance since the press, not the last
    // step. qBound needs a minimum no larger than the maximum.
    const Qt::Edges edges = toQtEdges(edge);
    QRect r = start;
    if (edges & Qt::RightEdge)
        r.setWidth(qBound(minimum.width(), start.width() + delta.x(), maximum.width()));
    if (edges & Qt::LeftEdge) {
        const int width = qBound(minimum.width(), start.width() - delta.x(), maximum.width());
        // QRect::right() is left + width - 1, hence the + 1. With left 100, width 702 and delta
        // 50, the width becomes 652 and the left 802 - 652 = 150; the right edge stays at 801 even
        // when the width hits a limit.
        r.setLeft(start.right() + 1 - width);
    }
    if (edges & Qt::BottomEdge)
        r.setHeight(qBound(minimum.height(), start.height() + delta.y(), maximum.height()));
    return r;
}

QSize minimumTrackSizeOn(const QSize &minimum, const QRect &available)
{
    if (available.isEmpty())
        return minimum;
    return minimum.boundedTo(available.size());
}

QRect fitIntoScreen(const QRect &bounds, const QRect &available, const QSize &minimum)
{
    if (available.isEmpty())
        return bounds;
    // Cutting the minimum first keeps the lower bounds below the upper ones in qBound. The size
    // must be settled before the position, which depends on it: 702x769 at (900, 100) on a
    // 1366x728 area at the origin becomes 702x728 at (664, 0).
    const QSize floor = minimumTrackSizeOn(minimum, available);
    const int width = qBound(floor.width(), bounds.width(), available.width());
    const int height = qBound(floor.height(), bounds.height(), available.height());
    const int left = qBound(available.left(), bounds.left(), available.left() + available.width() - width);
    const int top = qBound(available.top(), bounds.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height);
}

QRect startBounds(const QSize &startSize, const QRect &available)
{
    if (available.isEmpty())
        return QRect(QPoint(), startSize);
    QRect centred(QPoint(), startSize);
    centred.moveCenter(available.center());
    // The default QSize is -1 by -1, so no minimum applies and the start size shrinks only where
    // the screen is smaller.
    return fitIntoScreen(centred, available, QSize());
}

QRegion roundRectRegion(const QSize &windowPx, int ellipseWidth, int ellipseHeight)
{
    // Row by row, so that the corners are exact at every size; rows with the
    // same inset are merged, which leaves a handful of rectangles.
    const int left = 1, top = 1;
    const int right = windowPx.width(), bottom = windowPx.height(); // exclusive
    const double rx = ellipseWidth / 2.0, ry = ellipseHeight / 2.0;
    const auto insetOfRow = [&](int y) {
        // Distance from the middle of the row to the nearer of the top and bottom edges, so both
        // ends curve alike. For a 10x10 ellipse the first row has dy 0.5 and t 0.9, giving an
        // inset of 5 - 5 * 0.436 = 2.8, rounded to 3.
        const double dy = std::min(y + 0.5 - top, bottom - (y + 0.5));
        if (ry <= 0 || dy >= ry)
            return 0;
        const double t = (ry - dy) / ry;
        return int(std::lround(rx - rx * std::sqrt(std::max(0.0, 1.0 - t * t))));
    };
    QRegion region;
    int runStart = top;
    int runInset = insetOfRow(top);
    for (int y = top + 1; y <= bottom; ++y) {
        // One step past the last row, -1 matches no real inset and so forces the final run to be
        // written.
        const int inset = y < bottom ? insetOfRow(y) : -1;
        if (inset == runInset)
            continue;
        const int rowLeft = left + runInset, rowRight = right - runInset;
        if (rowRight > rowLeft)
            region += QRect(rowLeft, runStart, rowRight - rowLeft, y - runStart);
        runStart = y;
        runInset = inset;
    }
    return region;
}
