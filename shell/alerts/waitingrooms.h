#pragma once

#include <QString>

// What the console's room list shows about customers who wait for an agent,
// read from the page as data.
struct WaitingRooms
{
    int count = 0;             // rooms without an agent
    QString newestRoom;        // id of the newest of them
    QString newestTime;        // its creation time as the list shows it
    QString newestAddress;     // its visitor's address
    qint64 newestWaitedSeconds = -1;  // how long it has waited, as the client saw it; -1 unknown
    bool agentAway = false;    // the console's state is "离开"

    friend bool operator==(const WaitingRooms &, const WaitingRooms &) = default;
};
