#pragma once

#include <QNetworkInformation>

// Reads the reachability reports of the system for the one change that
// matters to a client that polls: the network has come back. Going down, or
// a report that says again what the last one said, is no such change.
class ReachabilityChange
{
public:
    using Reachability = QNetworkInformation::Reachability;

    // `initial` is what the system said when watching began: no change.
    explicit ReachabilityChange(Reachability initial) : m_last(initial) {}

    // True when `now` is on line after a report that was not.
    bool cameOnline(Reachability now);

private:
    Reachability m_last;
};
