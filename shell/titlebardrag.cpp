/*
 * Holds a press as pending until a move travels far enough or arrives without the pressed button,
 * so one press starts at most one drag.
 */
#include "shell/titlebardrag.h"

void TitleBarDrag::press(QPoint global, Qt::MouseButton button, bool movable)
{
    m_pending = movable && button != Qt::RightButton && button != Qt::NoButton;
    m_button = button;
    m_pressGlobal = global;
}

bool TitleBarDrag::moveStarts(QPoint global, Qt::MouseButtons buttons)
{
    if (!m_pending)
        return false;
    if (!(buttons & m_button)) {
        // The release went elsewhere (a menu, another window): no drag.
        m_pending = false;
        return false;
    }
    // With a start distance of 10, travel of 6 across and 3 down sums to 9 and leaves the press
    // pending.
    if ((global - m_pressGlobal).manhattanLength() < m_startDistance)
        return false;
    m_pending = false;
    return true;
}
