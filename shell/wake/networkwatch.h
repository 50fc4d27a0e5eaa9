#pragma once

#include <QObject>

#include <optional>

#include "shell/wake/reachabilitychange.h"

// Tells when the network comes back, from the reachability the system
// reports (QNetworkInformation: NetworkManager or GLib's network monitor on
// Linux). Where no backend loads, it stays silent.
class NetworkWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Loads the backend; call from the event loop, as a backend may ask the
    // system bus and wait for its answer.
    void start();

signals:
    void cameOnline();

private:
    std::optional<ReachabilityChange> m_change;
};
