#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <Qt>

#include <array>

// Positions inside the main window are laid out in form units: 1.0516665
// twips across and 0.9859092 twips down, at 15 twips per device-independent
// pixel. Working in these units keeps the proportions of the skin
// and lets the layout scale with the screen's pixel ratio.
namespace FormUnits {
constexpr double TwipsPerUnitX = 1.0516665;
constexpr double TwipsPerUnitY = 0.9859092;

double toPixelsX(double units);
double toPixelsY(double units);
double fromPixelsX(double px);
double fromPixelsY(double px);
double fromTwipsX(double twips);
double fromTwipsY(double twips);
// A rectangle in form units as whole pixels, each edge rounded on its own
// so that neighbouring rectangles meet without gaps.
QRect toPixels(const QRectF &units);
QPointF fromPixels(const QPointF &px);
}

// Width of the resize band along the edges: 5 px in horizontal form units,
// rounded, used for both directions.
qint16 borderWidthForPixels(int px = 5);

// Where LayoutFrame puts the title bar and the content, in form units.
struct FrameLayout {
    double scaleWidth = 0;
    double scaleHeight = 0;
    QRectF TT;         // title-bar skin
    QRectF TT_icon;    // icon box; its picture keeps its own size at the top left
    QRectF TT_caption; // caption label
    QRectF WB1;        // the content (browser)
    std::array<double, 4> cmdLeft{}; // lefts of CMD(0)..CMD(3); their tops are 0
};

FrameLayout LayoutFrame(const QSize &clientPx);

// Edge resizing: which part of the frame a press on the window's own surface
// grabs, and the pointer shown over it. Coordinates in form units.
enum class FrameEdge { None, Left, Right, Bottom, BottomLeft, BottomRight };

FrameEdge edgeHitTest(QPointF pos, double scaleWidth, double scaleHeight, qint16 borderWidth);
Qt::CursorShape edgePointer(QPointF pos, double scaleWidth, double scaleHeight, qint16 borderWidth);
Qt::Edges toQtEdges(FrameEdge edge);

// Bounds after dragging an edge by delta when the window system cannot run
// its own resize; the opposite edges stay put and the size keeps its limits.
QRect resizedBounds(const QRect &start, FrameEdge edge, QPoint delta,
                    const QSize &minimum, const QSize &maximum);

// Bounds placed on a screen: moved, and shrunk where the screen is smaller,
// so that the whole window, its title bar above all, lies in the screen's
// available area. Never smaller than the minimum where the screen has room
// for it. An empty area (no screen) leaves the bounds as they are.
QRect fitIntoScreen(const QRect &bounds, const QRect &available, const QSize &minimum);

// The window's first bounds: the start size centred on the screen, fitted.
QRect startBounds(const QSize &startSize, const QRect &available);

// The minimum tracking size a screen can hold: the limits, cut to the
// available area where that is smaller, so that the window system does not
// push the window back out over the edge.
QSize minimumTrackSizeOn(const QSize &minimum, const QRect &available);

// The window's rounded outline: the top row and left column stay outside,
// the corners are cut by an ellipse of the given size (pixels).
QRegion roundRectRegion(const QSize &windowPx, int ellipseWidth, int ellipseHeight);
