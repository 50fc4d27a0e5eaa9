#pragma once

#include <QString>

// How the desktop recognises the client's windows: the installed desktop
// entry's name (on Wayland the application id) and the program icon for
// every window that sets none of its own, such as those a page opens.
namespace DesktopIdentity {

inline QString desktopFileName() { return QStringLiteral(QUVA_APP_ID); }

// Call once the application object exists, before the first window.
void apply();

} // namespace DesktopIdentity
