#include "shell/titlebar.h"

#include "shell/productnames.h"
#include "shell/shellartwork.h"
#include "shell/shelllog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

QFont captionFont()
{
    // The face the skin was made for where it is installed, else a CJK face
    // that Debian ships.
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

bool isMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

} // namespace

TitleBar::TitleBar(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("TT"));
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);

    m_icon = new QLabel(window);
    m_icon->setObjectName(QStringLiteral("TT_icon"));
    m_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop); // not stretched to its box
    m_icon->setPixmap(ShellArtwork::appIcon().pixmap(16, 16));
    m_icon->setCursor(Qt::ArrowCursor);
    m_icon->installEventFilter(this);

    m_caption = new QLabel(ProductNames::Title, window);
    m_caption->setObjectName(QStringLiteral("TT_caption"));
    m_caption->setFont(captionFont());
    QPalette text = m_caption->palette();
    text.setColor(QPalette::WindowText, QColor(64, 64, 64));
    m_caption->setPalette(text);
    m_caption->setAttribute(Qt::WA_TranslucentBackground);
    m_caption->setCursor(Qt::ArrowCursor);
    m_caption->installEventFilter(this);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ShellArtwork::paintTitleSkin(painter, rect());
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    press(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    emit pointerMoved();
    dragTo(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    release();
    event->accept();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    doubleClick(event);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (!isMouseEvent(event->type()) || (watched != m_caption && watched != m_icon))
        return QWidget::eventFilter(watched, event);
    if (watched == m_icon)
        return true; // the icon has no handlers; a press on it does nothing

    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        press(mouse);
        break;
    case QEvent::MouseMove:
        dragTo(mouse);
        break;
    case QEvent::MouseButtonRelease:
        release();
        break;
    case QEvent::MouseButtonDblClick:
        doubleClick(mouse);
        break;
    default:
        break;
    }
    return true;
}

void TitleBar::press(QMouseEvent *event)
{
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    m_following = false;
    // Only a move of the pointer makes this press a drag: a press that is
    // released where it was may be half of a double click.
    m_drag = TitleBarDrag(QApplication::startDragDistance());
    m_drag.press(global, event->button(), isMovable());
    m_pressBounds = window()->geometry();
    if (event->button() == Qt::RightButton)
        emit menuRequested(global);
}

void TitleBar::dragTo(QMouseEvent *event)
{
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    if (m_following && event->buttons() != Qt::NoButton)
        window()->move(m_pressBounds.topLeft() + (global - m_pressGlobal));
    else if (m_drag.moveStarts(global, event->buttons()) && isMovable())
        startMove(global);
}

void TitleBar::release()
{
    m_following = false;
    m_drag.cancel();
}

void TitleBar::doubleClick(QMouseEvent *event)
{
    event->accept();
    release();
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void TitleBar::startMove(const QPoint &global)
{
    // The window system moves the window on from where the pointer is now,
    // so the window trails the pointer by the drag distance. (Moving it that
    // far first does not help under X11: Qt reports the pointer relative to
    // the window's new place, and the window manager takes it back again.)
    QWindow *handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) {
        qCDebug(lcShell) << "system move";
        return;
    }
    // No window manager to do it: follow the pointer ourselves, from the press.
    m_following = true;
    m_pressGlobal = m_drag.pressPosition();
    window()->move(m_pressBounds.topLeft() + (global - m_pressGlobal));
}
