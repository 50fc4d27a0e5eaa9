/*
 * Sets the desktop file name and default window icon application-wide through QGuiApplication.
 */
#include "shell/desktopidentity.h"

#include "shell/shellartwork.h"

#include <QGuiApplication>

void DesktopIdentity::apply()
{
    QGuiApplication::setDesktopFileName(desktopFileName());
    QGuiApplication::setWindowIcon(ShellArtwork::appIcon());
}
