/*
 * Connects a room source, a timer and two outputs to an AlertDecision, which holds the alert
 * state. Each accepted answer from the source goes to the decision, apply carries out the actions
 * it returns, and armRepeat then sets the one-shot timer from the decision's next repeat time. A
 * change to the repeats has to be followed by armRepeat, or the timer keeps an old time.
 */
#include "shell/alerts/alertcontroller.h"

#include "shell/alerts/alertslog.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/consolerooms.h"
#include "shell/alerts/desktopnotice.h"

#include <QElapsedTimer>
#include <QTimer>

AlertController::AlertController(WaitingRoomsSource &rooms, AlertNotice &notice, AlertSound &sound, QObject *parent)
    : QObject(parent), m_rooms(rooms), m_notice(notice), m_sound(sound), m_repeat(new QTimer(this))
{
    m_repeat->setSingleShot(true);
    connect(m_repeat, &QTimer::timeout, this, &AlertController::repeatDue);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
    // Until setFocusCheck is called the window counts as unfocused, so a rise starts the set
    // repeats.
    m_focused = [] { return false; };
}

void AlertController::setSettings(const AlertSettings &settings)
{
    apply(m_decision.setSettings(settings));
    armRepeat();
}

void AlertController::roomsMayHaveChanged()
{
    readRooms();
}

void AlertController::readRooms(std::function<void()> then)
{
    // Titles come faster than a slow page answers: one read at a time, and
    // one more afterwards for whatever came meanwhile. A page that went away
    // with the read may never answer; after a while the read counts as lost.
    if (m_reading && now() - m_readStartedAt < ReadLostMs) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readStartedAt = now();
    const quint64 read = ++m_readNumber;
    m_rooms.read([this, then, read](const WaitingRooms &rooms) {
        // Drops the answer of a read given up as lost: if read 1 began at 0 ms and a title at
        // 10000 ms started read 2, read 1 may still answer.
        if (read != m_readNumber)
            return;
        m_reading = false;
        apply(m_decision.roomsRead(rooms, m_focused(), now()));
        if (then)
            then();
        // Comes after `then`, since tick moves the next repeat time.
        armRepeat();
        if (m_readAgain) {
            m_readAgain = false;
            readRooms();
        }
    });
}

void AlertController::windowFocused()
{
    apply(m_decision.windowFocused());
    armRepeat();
}

void AlertController::repeatDue()
{
    if (!m_decision.isRepeating())
        return;
    // The fresh list is applied before the tick, so no repeat goes out if a room was taken or
    // nobody waits any more.
    readRooms([this] { apply(m_decision.tick(now())); });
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
    // An overdue repeat starts the timer with 0: due at 30000 and now 30500 gives -500, which is
    // raised to 0.
    m_repeat->start(int(qBound<qint64>(0, m_decision.nextRepeatAt() - now(), AlertDecision::RepeatIntervalMs)));
}
