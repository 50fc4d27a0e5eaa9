#pragma once

#include <QPoint>
#include <Qt>

// When a press on the title bar becomes a move of the window. Handing the
// pointer to the window system on the press itself would let it take the
// second click of a double click, so the move starts only once the pointer
// has travelled the platform's drag distance with the pressed button still
// held; a click or a double click stays the window's own.
class TitleBarDrag
{
public:
    // The platform's drag distance (QStyleHints::startDragDistance), in
    // device-independent pixels, measured as Qt measures it: the sum of the
    // horizontal and vertical travel.
    explicit TitleBarDrag(int startDistance) : m_startDistance(startDistance) { }

    // movable: the window may be moved by its title bar in its present mode.
    // The right button never moves the window: it opens the tray menu, which
    // needs the pointer.
    void press(QPoint global, Qt::MouseButton button, bool movable);
    // True exactly once per press: at the move that reaches the drag
    // distance while the pressed button is held.
    bool moveStarts(QPoint global, Qt::MouseButtons buttons);
    // A release or the second press of a double click ends the press.
    void cancel() { m_pending = false; }

    bool isPending() const { return m_pending; }
    QPoint pressPosition() const { return m_pressGlobal; }

private:
    int m_startDistance;
    bool m_pending = false;
    Qt::MouseButton m_button = Qt::NoButton;
    QPoint m_pressGlobal;
};
