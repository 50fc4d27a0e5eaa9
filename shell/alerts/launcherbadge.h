#pragma once

#include <QString>

// The count of waiting rooms on the client's launcher (the dock of KDE
// Plasma, Ubuntu, Plank, dash-to-dock): the com.canonical.Unity.LauncherEntry
// Update signal on the session bus, for the installed desktop file. Sent
// only when what it shows changes; nothing where there is no session bus.
class LauncherBadge
{
public:
    static inline const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");

    void show(int waiting, bool urgent);

private:
    int m_waiting = 0;
    bool m_urgent = false;
};
