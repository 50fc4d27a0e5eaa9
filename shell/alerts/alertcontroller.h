#pragma once

#include "shell/alerts/alertdecision.h"

#include <QObject>

#include <functional>

class AlertNotice;
class AlertSound;
class QTimer;
class WaitingRoomsSource;

// Drives the notification and the sound from the console's cycles: after
// each title that may mean a change, the room list is read and the decision
// says what goes out. Before a repeat the list is read again, since the
// console may have stopped signalling (the agent went away).
class AlertController : public QObject
{
    Q_OBJECT
public:
    AlertController(WaitingRoomsSource &rooms, AlertNotice &notice, AlertSound &sound, QObject *parent = nullptr);

    // Milliseconds of a steady clock (a monotonic timer by default).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Whether the agent has the main window focused.
    void setFocusCheck(std::function<bool()> focused) { m_focused = std::move(focused); }

    const AlertSettings &settings() const { return m_decision.settings(); }
    void setSettings(const AlertSettings &settings);
    const AlertDecision &decision() const { return m_decision; }

    // The console raised a title: the list may have changed.
    void roomsMayHaveChanged();
    void windowFocused();
    // A repeat may be due; the timer calls it, tests may too.
    void repeatDue();
    // The settings dialog's "测试提醒": the notification and the sound as
    // set, whether or not anybody waits.
    void testAlerts();

    // The notice's own events.
    void noticeActivated() { emit activationRequested(); }
    void noticeClosed() { m_decision.noticeClosed(); }

signals:
    // The agent chose the notification: bring the window to the front.
    void activationRequested();

private:
    void readRooms(std::function<void()> then = {});
    void apply(const AlertDecision::Actions &actions);
    void armRepeat();
    qint64 now() const { return m_clock(); }

    WaitingRoomsSource &m_rooms;
    AlertNotice &m_notice;
    AlertSound &m_sound;
    AlertDecision m_decision;
    QTimer *m_repeat;
    std::function<qint64()> m_clock;
    std::function<bool()> m_focused;
    static constexpr qint64 ReadLostMs = 10000;
    bool m_reading = false;
    bool m_readAgain = false;
    qint64 m_readStartedAt = 0;
    quint64 m_readNumber = 0;
};
