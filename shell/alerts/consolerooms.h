#pragma once

#include "shell/alerts/waitingrooms.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class WebEngineBrowser;

// Where the alerts learn who waits. The console's title says only that
// someone does, on every cycle; the room list says how many and who.
class WaitingRoomsSource
{
public:
    using Done = std::function<void(const WaitingRooms &)>;
    virtual ~WaitingRoomsSource() = default;
    // Answers from the event loop; a page without the console has nobody waiting.
    virtual void read(Done done) = 0;
};

// The reader's answer as the client takes it: anything unexpected counts as
// nobody waiting.
WaitingRooms waitingRoomsFromPage(const QVariant &answer);

// Reads the room list that the console shows in `WB1`.
class ConsoleRooms : public QObject, public WaitingRoomsSource
{
    Q_OBJECT
public:
    explicit ConsoleRooms(WebEngineBrowser &wb1, QObject *parent = nullptr);
    void read(Done done) override;

private:
    QPointer<WebEngineBrowser> m_wb1;
};
