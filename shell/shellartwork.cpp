/*
 * Paints the program, alert and offline icons, the title bar's background and the caption buttons
 * with QPainter, without image files. The paint functions draw into the rectangle they are given,
 * and both coloured icons share one bubble shape. The icon functions build their pixmaps on the
 * first call and keep them in static variables, so the application object must exist by then. The
 * offline icon is derived from the program icon's images and follows any change to that drawing.
 */
#include "shell/shellartwork.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace ShellArtwork {

namespace {

// A speech bubble filling most of the square, with its tail at the lower left.
QPainterPath bubblePath(const QRectF &r)
{
    // Shapes are placed on a grid of 16 units taken from the width alone, so r should be square.
    // At 32 px a unit is 2 px and the body is 28x20 px at (2, 3).
    const qreal u = r.width() / 16.0;
    QPainterPath body;
    body.addRoundedRect(QRectF(r.left() + 1 * u, r.top() + 1.5 * u, 14 * u, 10 * u), 3 * u, 3 * u);
    QPainterPath tail;
    tail.moveTo(r.left() + 3.5 * u, r.top() + 10.5 * u);
    tail.lineTo(r.left() + 3.5 * u, r.top() + 15 * u);
    tail.lineTo(r.left() + 8 * u, r.top() + 10.5 * u);
    tail.closeSubpath();
    // The tail overlaps the body by one unit; uniting them makes the outline run round both
    // without a line across the joint.
    return body.united(tail);
}

void paintBubble(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom,
                 const QColor &outline)
{
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(outline, r.width() / 16.0 * 0.8));
    p.setBrush(fill);
    p.drawPath(bubblePath(r));
}

QIcon iconFrom(void (*paint)(QPainter &, const QRectF &), std::initializer_list<int> sizes)
{
    QIcon icon;
    // Each size is rendered for pixel ratios 1 and 2, so four sizes give eight pixmaps.
    for (int size : sizes)
        for (qreal ratio : {1.0, 2.0})
            icon.addPixmap(render(QSize(size, size), ratio, paint));
    return icon;
}

QColor glyphColour(int index, ButtonState state)
{
    // White is for the strong fills that paintButtonBackground draws in the same cases; the two
    // conditions must change together.
    if (state == ButtonState::Pressed || (index == 2 && state == ButtonState::Hover))
        return Qt::white;
    return state == ButtonState::Hover ? QColor(22, 52, 96) : QColor(44, 76, 120);
}

void paintButtonBackground(QPainter &p, const QRectF &r, int index, ButtonState state)
{
    if (state == ButtonState::Normal)
        return;
    // The 1 px pen is centred on the path, so half a pixel of inset puts the edge on whole pixels
    // inside r.
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, edge;
    if (index == 2) { // the hide button warns like a close button
        fill = state == ButtonState::Hover ? QColor(226, 84, 64) : QColor(186, 52, 38);
        edge = QColor(150, 40, 30);
    } else if (state == ButtonState::Hover) {
        fill = QColor(255, 255, 255, 130);
        edge = QColor(255, 255, 255, 200);
    } else {
        fill = QColor(70, 118, 196);
        edge = QColor(44, 84, 150);
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 3, 3);
}

void paintGlyph(QPainter &p, const QRectF &r, int index, const QColor &colour)
{
    // Whole-pixel positions keep the straight glyphs sharp at ratio 1.
    const QPointF c(qFloor(r.center().x()), qFloor(r.center().y()));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (index) {
    case 0: // minimize: a bar near the bottom
        p.drawRect(QRectF(c.x() - 4, c.y() + 2, 9, 2));
        break;
    case 1: { // maximize / restore: a window outline with a heavier top
        QPainterPath frame;
        frame.addRect(QRectF(c.x() - 4, c.y() - 4, 9, 8));
        frame.addRect(QRectF(c.x() - 3, c.y() - 2, 7, 5));
        // Odd-even filling leaves the inner rectangle open: 2 px remain at the top and 1 px on the
        // other three sides.
        frame.setFillRule(Qt::OddEvenFill);
        p.drawPath(frame);
        break;
    }
    case 2: { // hide: a cross
        QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF o(c.x() + 0.5, c.y() + 0.5);
        p.drawLine(o + QPointF(-3.5, -3.5), o + QPointF(3.5, 3.5));
        p.drawLine(o + QPointF(-3.5, 3.5), o + QPointF(3.5, -3.5));
        break;
    }
    case 3: { // main menu: three lines over a small arrow
        // The bars start at -5, -2 and +1 from the centre; the last ends at +2.5, just above the
        // arrow at +3.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(c.x() - 5, c.y() - 5 + 3 * i, 10, 1.5));
        QPainterPath arrow;
        arrow.moveTo(c.x() - 3, c.y() + 3);
        arrow.lineTo(c.x() + 3, c.y() + 3);
        arrow.lineTo(c.x(), c.y() + 6);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    }
}

} // namespace

void paintAppIcon(QPainter &p, const QRectF &r)
{
    paintBubble(p, r, QColor(86, 156, 245), QColor(28, 96, 200), QColor(18, 66, 150));
    const qreal u = r.width() / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dots are centred on unit 8 across and on 6.5 down, the middle of the bubble's body,
    // which spans 1.5 to 11.5.
    for (qreal x : {5.0, 8.0, 11.0})
        p.drawEllipse(QPointF(r.left() + x * u, r.top() + 6.5 * u), 1.2 * u, 1.2 * u);
}

void paintAlertIcon(QPainter &p, const QRectF &r)
{
    paintBubble(p, r, QColor(255, 150, 60), QColor(226, 58, 28), QColor(160, 36, 16));
    const qreal u = r.width() / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.left() + 7.1 * u, r.top() + 3.2 * u, 1.8 * u, 4.8 * u), 0.9 * u, 0.9 * u);
    p.drawEllipse(QPointF(r.left() + 8 * u, r.top() + 9.6 * u), 1.0 * u, 1.0 * u);
}

QIcon appIcon()
{
    // Every size at ratio 1: the larger sizes serve high-density screens, and
    // the window system gets each size once (_NET_WM_ICON).
    static const QIcon icon = [] {
        QIcon all;
        for (int size : AppIconSizes)
            all.addPixmap(QPixmap::fromImage(appIconImage(size)));
        return all;
    }();
    return icon;
}

QImage appIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the area round the bubble would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAppIcon(painter, QRectF(0, 0, size, size));
    return image;
}

QIcon offlineIcon()
{
    // The program icon in grey, a little faded: the same picture, so the
    // agent finds it where it always is, and plainly not at work.
    static const QIcon icon = [] {
        QIcon all;
        for (int size : AppIconSizes) {
            QImage image = appIconImage(size);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // An opaque white pixel gets grey 191 and alpha 191, and is stored as 191 *
                    // 191 / 255 = 143. The cast to QRgb relies on the 32-bit format that
                    // appIconImage uses.
                    const int grey = qGray(line[x]) * 3 / 4;
                    const int alpha = qAlpha(line[x]) * 3 / 4;
                    // Premultiplied: the grey stays at or below the alpha.
                    line[x] = qRgba(grey * alpha / 255, grey * alpha / 255, grey * alpha / 255, alpha);
                }
            }
            all.addPixmap(QPixmap::fromImage(image));
        }
        return all;
    }();
    return icon;
}

QIcon alertIcon()
{
    static const QIcon icon = iconFrom(paintAlertIcon, {32, 16, 22, 48});
    return icon;
}

void paintTitleSkin(QPainter &p, const QRectF &r)
{
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0.0, QColor(236, 245, 255));
    fill.setColorAt(0.45, QColor(200, 224, 253));
    fill.setColorAt(1.0, QColor(156, 197, 249)); // meets the window's margins
    p.fillRect(r, fill);
    // The light top line and the darker bottom line go on after the gradient, which would cover
    // them. QRectF::bottom() is top + height, so bottom() - 1 starts the last pixel row.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), QColor(255, 255, 255, 200));
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), QColor(120, 162, 222));
}

void paintCaptionButton(QPainter &p, const QRectF &r, int index, ButtonState state)
{
    // The background has to come first, as its fill would hide the glyph. In the Normal state it
    // draws nothing and the title skin shows through.
    paintButtonBackground(p, r, index, state);
    paintGlyph(p, r, index, glyphColour(index, state));
}

} // namespace ShellArtwork
