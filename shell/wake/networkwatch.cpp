/*
 * Loads a reachability backend and passes the system's reports through ReachabilityChange, so that
 * cameOnline is emitted only when the network returns.
 */
#include "shell/wake/networkwatch.h"

#include "shell/wake/wakelog.h"

void NetworkWatch::start()
{
    // A set m_change means the signal is connected; connecting again would emit cameOnline twice
    // for one change.
    if (m_change)
        return;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCDebug(lcWake) << "no backend reports the network's reachability";
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    qCDebug(lcWake) << "network reachability from" << info->backendName() << info->reachability();
    // Set before connecting, because the lambda uses m_change without a check.
    m_change.emplace(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability now) {
                qCDebug(lcWake) << "network reachability" << now;
                if (m_change->cameOnline(now))
                    emit cameOnline();
            });
}
