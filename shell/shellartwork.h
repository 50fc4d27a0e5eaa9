#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>

#include <array>

class QPainter;

// The client's own drawings. Everything is painted as vector shapes in
// device-independent units, so the pictures stay crisp at any pixel ratio.
namespace ShellArtwork {

enum class ButtonState { Normal, Hover, Pressed };

// The sizes the program icon is drawn at: the icon theme's sizes, so that
// the task bar, the window switcher and the menus all find a crisp one.
inline constexpr std::array<int, 8> AppIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The program icon at every size of AppIconSizes: window, title bar, tray and
// the installed icon theme files show the same one.
QIcon appIcon();
// The program icon as a square image of the given size (no window system needed).
QImage appIconImage(int size);
// The program icon greyed: the tray's picture while the server does not answer.
QIcon offlineIcon();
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
