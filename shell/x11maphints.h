#pragma once

#include <QWindow>

// The hints an X11 window manager reads when it takes a window on: written
// straight to the window, for a withdrawn window that Qt still believes
// minimized (Qt writes them only together with mapping it).
namespace X11MapHints {

// True where these hints mean something: the xcb platform.
bool available();

// The next map is a plain map, not a start as an icon (WM_HINTS initial
// state NormalState).
void setStartsNormal(WId window);

// The next map is not to be focused (_NET_WM_USER_TIME 0, where the window
// manager reads it).
void setNoUserTime(WId window);

} // namespace X11MapHints
