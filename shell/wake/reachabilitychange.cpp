/*
 * Compares each report with the one before, so that Unknown or Disconnected followed by Online
 * counts as coming back.
 */
#include "shell/wake/reachabilitychange.h"

bool ReachabilityChange::cameOnline(Reachability now)
{
    const bool came = now == Reachability::Online && m_last != Reachability::Online;
    m_last = now;
    return came;
}
