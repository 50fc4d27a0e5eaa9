#pragma once

#include <QString>

// What the tray icon's tip says at a glance: the outage, else how many rooms
// wait, and a pause of the alerts with its end ("HH:MM", or empty for the
// next login).
namespace TrayTip {

struct State
{
    int waiting = 0;
    bool outage = false;
    bool paused = false;
    QString pausedUntil;  // "HH:MM"; empty: until the next login
};

QString text(const State &state);

} // namespace TrayTip
