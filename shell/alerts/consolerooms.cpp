/*
 * Runs a script in the console page to learn which rooms wait, and turns its answer into a
 * WaitingRooms value. read() starts the script, waitingRoomsFromPage() checks the result, and the
 * caller's function receives it later from the event loop.
 */
#include "shell/alerts/consolerooms.h"

#include "browser/resourcetext.h"
#include "browser/webenginebrowser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {
// The script is loaded from the resources at the first read and kept for later ones.
const QString &readerSource()
{
    static const QString source = resourceText(QStringLiteral(":/console/room-list-reader.js"));
    return source;
}
}

// An answer that is not a map converts to an empty one, which lacks the "console" mark and so
// gives the default value.
WaitingRooms waitingRoomsFromPage(const QVariant &answer)
{
    const QVariantMap found = answer.toMap();
    WaitingRooms rooms;
    if (!found.value(QStringLiteral("console")).toBool())
        return rooms;
    // A negative number becomes 0, and the details of the newest room are then left unset.
    rooms.count = qMax(0, found.value(QStringLiteral("waiting")).toInt());
    rooms.agentAway = found.value(QStringLiteral("away")).toBool();
    if (rooms.count > 0) {
        rooms.newestRoom = found.value(QStringLiteral("newestRoom")).toString();
        rooms.newestTime = found.value(QStringLiteral("newestTime")).toString();
        rooms.newestAddress = found.value(QStringLiteral("newestAddress")).toString();
    }
    return rooms;
}

ConsoleRooms::ConsoleRooms(WebEngineBrowser &wb1, QObject *parent)
    : QObject(parent), m_wb1(&wb1)
{
}

void ConsoleRooms::read(Done done)
{
    // The script may answer after this object is gone, so the guarded pointer is tested again just
    // before done is called.
    QPointer<ConsoleRooms> self(this);
    auto answer = [self, done](const QVariant &value) {
        const WaitingRooms rooms = waitingRoomsFromPage(value);
        // Leave the engine's callback first.
        QMetaObject::invokeMethod(self, [self, done, rooms] { if (self && done) done(rooms); },
                                  Qt::QueuedConnection);
    };
    // Without a page the same path is used with an empty answer, so done is still queued and never
    // runs inside read().
    if (!m_wb1 || !m_wb1->page()) {
        answer(QVariant());
        return;
    }
    // The page is asked each time: the browser may have replaced it.
    m_wb1->page()->runJavaScript(readerSource(), QWebEngineScript::ApplicationWorld, answer);
}
