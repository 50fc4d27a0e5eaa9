#include "core/alertcontroller.h"

#include "shell/alerts/alertslog.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/desktopnotice.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {
// The time of day out of "date time#more", as the room list shows it; a
// stamp without a blank is shown whole.
QString shownTime(const QString &created)
{
    const QString head = created.section(QLatin1Char('#'), 0, 0);
    const QStringList words = head.split(QLatin1Char(' '));
    return words.size() > 1 ? words.at(1) : head;
}
}

WaitingRooms waitingRoomsOf(const ConsoleSnapshot &snapshot)
{
    WaitingRooms rooms;
    rooms.count = int(snapshot.waiting.size());
    rooms.agentAway = snapshot.agentAway;
    qlonglong newestNumber = -1;
    for (const WaitingRoom &room : snapshot.waiting) {
        // Rooms are numbered as they are made: the highest number is the newest.
        const bool numbered = !room.id.isEmpty() && room.id.size() <= 18
            && std::all_of(room.id.cbegin(), room.id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const qlonglong order = numbered ? room.id.toLongLong() : -1;
        if (order < newestNumber)
            continue;
        newestNumber = order;
        rooms.newestRoom = room.id;
        rooms.newestTime = shownTime(room.created);
        rooms.newestAddress = room.visitorAddress.trimmed();
    }
    return rooms;
}

AlertController::AlertController(AlertNotice &notice, AlertSound &sound, QObject *parent)
    : QObject(parent), m_notice(notice), m_sound(sound), m_repeat(new QTimer(this))
{
    m_repeat->setSingleShot(true);
    connect(m_repeat, &QTimer::timeout, this, &AlertController::repeatDue);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
    m_focused = [] { return false; };
}

void AlertController::setSettings(const AlertSettings &settings)
{
    apply(m_decision.setSettings(settings));
    armRepeat();
}

void AlertController::snapshotArrived(const ConsoleSnapshot &snapshot)
{
    roomsShown(waitingRoomsOf(snapshot));
}

void AlertController::consoleEnded()
{
    roomsShown(WaitingRooms{});
}

void AlertController::roomsShown(const WaitingRooms &rooms)
{
    apply(m_decision.roomsRead(rooms, m_focused(), now()));
    armRepeat();
}

void AlertController::windowFocused()
{
    apply(m_decision.windowFocused());
    armRepeat();
}

void AlertController::repeatDue()
{
    apply(m_decision.tick(now()));
    armRepeat();
}

void AlertController::testAlerts()
{
    const AlertSettings &s = settings();
    if (s.notify)
        m_notice.postTest(s.urgent);
    if (s.sound)
        m_sound.play();
}

void AlertController::apply(const AlertDecision::Actions &actions)
{
    switch (actions.notice) {
    case AlertDecision::Notice::Keep:
        break;
    case AlertDecision::Notice::Post:
        m_notice.post(m_decision.rooms(), settings().urgent);
        break;
    case AlertDecision::Notice::Withdraw:
        m_notice.withdraw();
        break;
    }
    if (actions.sound && !m_sound.play())
        qCDebug(lcAlerts) << "the alert sound could not be played";
}

void AlertController::armRepeat()
{
    if (!m_decision.isRepeating()) {
        m_repeat->stop();
        return;
    }
    m_repeat->start(int(qBound<qint64>(0, m_decision.nextRepeatAt() - now(), AlertDecision::RepeatIntervalMs)));
}
