#pragma once

#include <QObject>

#include <memory>

class NetworkWatch;
class SleepWatch;

// What says that the lists the console shows may be as old as a break: the
// machine resumed from sleep, or the network came back. Either way the
// console should look at once instead of waiting out its back-off.
class WakeSignals : public QObject
{
    Q_OBJECT
public:
    // Starts watching from the event loop.
    explicit WakeSignals(QObject *parent = nullptr);
    ~WakeSignals() override;

signals:
    void wokeUp();

private:
    std::unique_ptr<SleepWatch> m_sleep;
    NetworkWatch *m_network;
};
