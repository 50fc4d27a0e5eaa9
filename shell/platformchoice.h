#pragma once

#include <QByteArray>

// The windowing platform the client runs on. On a Wayland session with an X
// display at hand (XWayland) the client runs through X: there the window
// manager lifts and marks a window a waiting customer needs, keeps the
// window where the agent put it and lets the borderless frame move itself;
// Qt 6.4 on native Wayland does none of that. A platform that the user or
// the packager named (QT_QPA_PLATFORM) is kept as it is.
struct PlatformEnvironment
{
    QByteArray qpaPlatform;     // QT_QPA_PLATFORM
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray x11Display;      // DISPLAY

    static PlatformEnvironment fromProcess();
};

// The platform to ask Qt for, or empty to leave Qt's own choice.
QByteArray choosePlatform(const PlatformEnvironment &env);

// Applies the choice for this process before the application object is
// made; call `forgetPlatformChoice` once it exists, so that the programs
// the client starts (the agent's browser) choose for themselves.
void applyPlatformChoice();
void forgetPlatformChoice();
