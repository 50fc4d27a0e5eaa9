#ifndef DEMOTRAFFIC_H
#define DEMOTRAFFIC_H

#include "demostate.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <random>

// Makes the demo system feel alive: visitors come and go, answer invitations,
// and now and then a customer waits in a room until an agent takes it.
class DemoTraffic : public QObject
{
    Q_OBJECT

public:
    DemoTraffic(DemoState &state, std::function<qint64()> clockMs, QObject *parent = nullptr);
    void start();

private:
    void stepVisitors();
    void openWaitingRoom();
    void answerInvitations(qint64 now);
    void endFinishedChats(qint64 now);
    Visitor newVisitor();
    int draw(int low, int high); // uniform in [low, high]
    void scheduleNext(QTimer &timer, int lowMs, int highMs);

    DemoState &m_state;
    std::function<qint64()> m_clockMs;
    std::mt19937 m_random{std::random_device{}()};
    QTimer m_visitorTimer;
    QTimer m_roomTimer;
};

#endif
