#pragma once

#include "shell/titlebardrag.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QLabel;

// The main window's own title bar: the skin TT across the top, with the
// program icon TT_icon and the caption TT_caption lying on it, and what the
// mouse does there. A press that travels the drag distance moves the window
// (while the window may be moved), a double click asks to maximize or
// restore, the right button asks for the window's menu. The caption acts as
// the skin does; the icon takes no mouse input at all. The window places
// the parts; the caption buttons are the window's own.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    // The icon and the caption are created as children of window beside the
    // skin, above it, so that the window can stack its content above all of
    // the title bar.
    explicit TitleBar(QWidget *window);

    QLabel *TT_icon() const { return m_icon; }
    QLabel *TT_caption() const { return m_caption; }

    // Asked on every press and again when a drag starts (default: always).
    void setMovable(std::function<bool()> movable) { m_movable = std::move(movable); }

signals:
    // The pointer moved over the skin (not over the parts lying on it).
    void pointerMoved();
    void doubleClicked();
    // A right press, after the press has been taken as one of the title bar's.
    void menuRequested(const QPoint &global);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(QMouseEvent *event);
    void dragTo(QMouseEvent *event);
    void release();
    void doubleClick(QMouseEvent *event);
    void startMove(const QPoint &global);
    bool isMovable() const { return !m_movable || m_movable(); }

    QLabel *m_icon = nullptr;
    QLabel *m_caption = nullptr;
    std::function<bool()> m_movable;

    TitleBarDrag m_drag{0};
    // Set while the window follows the pointer itself, without a window
    // manager to move it.
    bool m_following = false;
    QPoint m_pressGlobal;
    QRect m_pressBounds;
};
