#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the console tells its client at the end of each room-list cycle, as
// plain data: the one definition of who waits, read by the alerts and the
// wait record alike. It comes from a page, so it is parsed strictly.

// A room that no agent has taken.
struct WaitingRoom
{
    QString id;               // the room's id as the server gave it
    QString created;          // its creation time as the server gave it
    QString visitorAddress;   // the visitor's address
    QStringList guests;       // the guests in the room, by id

    friend bool operator==(const WaitingRoom &, const WaitingRoom &) = default;
};

struct ConsoleSnapshot
{
    QList<WaitingRoom> waiting;   // in the order of the room list
    // The ids of the rooms in the list that an agent has taken: a room that
    // stops waiting and is among them was taken, any other went away.
    QStringList takenRooms;
    bool agentAway = false;       // the console's state is "离开"
    bool connectionLost = false;  // the outage notice stands
    qint64 lostSinceMs = 0;       // the last good answer (ms since the epoch) while lost
    bool sessionLost = false;     // the server no longer knows the agent

    friend bool operator==(const ConsoleSnapshot &, const ConsoleSnapshot &) = default;
};

// What a snapshot may hold; a detail beyond these is no snapshot. They lie
// far above any real room list, so that only a broken or hostile page meets them.
namespace ConsoleSnapshotLimits {
constexpr qsizetype MaxTextLength = 4 * 1024 * 1024;  // the JSON text, in characters
constexpr qsizetype MaxRooms = 5000;                  // waiting rooms, and taken rooms
constexpr qsizetype MaxFieldLength = 1024;            // each text of a room
constexpr qsizetype MaxGuests = 100;                  // guests of one room
}

// The event's detail as the console sent it; nothing when it is not a
// snapshot (wrong types, missing fields, too large).
std::optional<ConsoleSnapshot> parseConsoleSnapshot(const QString &json);
