#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The client's own drawings. Everything is painted as vector shapes in
// device-independent units, so the pictures stay crisp at any pixel ratio.
namespace ShellArtwork {

enum class ButtonState { Normal, Hover, Pressed };

// The program icon (16 x 16): window, title bar and tray show the same one.
QIcon appIcon();
// The alert picture of the blinking tray icon (32 x 32).
QIcon alertIcon();

// The title-bar skin, stretched across the given rectangle.
void paintTitleSkin(QPainter &painter, const QRectF &rect);
// A caption button picture: 0 minimize, 1 maximize/restore, 2 hide, 3 menu.
void paintCaptionButton(QPainter &painter, const QRectF &rect, int index, ButtonState state);

// Renders a painting function into a pixmap of the given size and ratio.
template <typename Paint>
QPixmap render(const QSize &size, qreal devicePixelRatio, Paint paint);

void paintAppIcon(QPainter &painter, const QRectF &rect);
void paintAlertIcon(QPainter &painter, const QRectF &rect);

} // namespace ShellArtwork

#include <QPainter>

template <typename Paint>
QPixmap ShellArtwork::render(const QSize &size, qreal devicePixelRatio, Paint paint)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}
