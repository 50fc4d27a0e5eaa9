/*
 * Picks Qt's platform plugin from the environment and hands the choice over through
 * QT_QPA_PLATFORM. The flag s_chosenHere links applying the choice to undoing it later.
 */
#include "shell/platformchoice.h"

#include <QtGlobal>

namespace {
bool s_chosenHere = false;
}

PlatformEnvironment PlatformEnvironment::fromProcess()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"),
            qgetenv("DISPLAY")};
}

QByteArray choosePlatform(const PlatformEnvironment &env)
{
    if (!env.qpaPlatform.isEmpty())
        return {};
    // Either sign of Wayland is enough, but xcb also needs a DISPLAY that is not blank.
    const bool wayland = env.sessionType.trimmed().toLower() == "wayland" || !env.waylandDisplay.isEmpty();
    if (wayland && !env.x11Display.trimmed().isEmpty())
        return QByteArrayLiteral("xcb");
    // Without XWayland only Wayland itself is left, if Qt has it.
    return {};
}

void applyPlatformChoice()
{
    const QByteArray platform = choosePlatform(PlatformEnvironment::fromProcess());
    if (platform.isEmpty())
        return;
    qputenv("QT_QPA_PLATFORM", platform);
    s_chosenHere = true;
}

void forgetPlatformChoice()
{
    // A value set by the user was never replaced, so it must stay.
    if (s_chosenHere)
        qunsetenv("QT_QPA_PLATFORM");
    s_chosenHere = false;
}
