#pragma once

#include <QString>

// The agent's choice of alerts, kept below Software\QuvaKF\alert. An absent
// or unreadable value is its default; the defaults keep the window lifting
// and the tray blinking exactly as before and add the desktop notification
// and the sound.
struct AlertSettings
{
    static inline const QString Key = QStringLiteral("Software\\QuvaKF\\alert");
    static constexpr int MaxSoundRepeats = 20;
    static constexpr int MinIdleMinutes = 1;
    static constexpr int MaxIdleMinutes = 240;
    static constexpr int MaxEscalateAfterSeconds = 3600;

    bool liftWindow = true;
    bool blinkTray = true;
    bool notify = true;
    bool urgent = true;          // shown through the desktop's do-not-disturb
    bool sound = true;
    int soundRepeats = 3;        // plays after the first one, every 30 s
    bool quietWhenAway = false;  // nothing new while the console says "离开"
    // The client sets "离开" while the screen is locked, or after this many
    // minutes without input on the desktop, and puts the state back after.
    bool awayOnLock = true;
    bool awayWhenIdle = false;
    int idleMinutes = 10;
    int escalateAfterSeconds = 60;  // a customer waiting longer is alerted once more; 0 never

    static AlertSettings read();
    // True once every value is stored.
    bool write() const;

    friend bool operator==(const AlertSettings &, const AlertSettings &) = default;
};
