#pragma once

#include <QWindow>

// Focusing a window on X11 as the agent asked for it (a click on the
// notification, on the tray icon). Qt's own request carries the time of the
// last event Qt saw, which is older than the user time of the window the
// agent worked in since; a window manager that prevents focus stealing then
// refuses it. This request carries the X server's time of now instead, as
// browsers do.
namespace X11Activation {

// The X server's time of now; 0 where there is no X server.
quint32 serverTime();

// Asks the window manager to focus `window`; false where there is no X11
// window manager to ask (another platform) or no time could be had.
bool activate(WId window);

// Takes back the window's request for attention (_NET_WM_STATE_DEMANDS_ATTENTION),
// which the window manager otherwise clears only when the window is activated:
// once nobody waits, the taskbar no longer marks it.
void clearDemandsAttention(WId window);

} // namespace X11Activation
