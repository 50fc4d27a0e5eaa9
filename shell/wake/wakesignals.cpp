/*
 * Joins the resume from sleep and the return of the network into the one signal wokeUp.
 */
#include "shell/wake/wakesignals.h"

#include "shell/wake/networkwatch.h"
#include "shell/wake/sleepwatch.h"

#include <QTimer>

WakeSignals::WakeSignals(QObject *parent)
    : QObject(parent), m_sleep(SleepWatch::forThisSystem()), m_network(new NetworkWatch(this))
{
    connect(m_sleep.get(), &SleepWatch::resumed, this, &WakeSignals::wokeUp);
    connect(m_network, &NetworkWatch::cameOnline, this, &WakeSignals::wokeUp);
    // Runs once the event loop turns, so the constructor does not wait for the backend.
    QTimer::singleShot(0, m_network, &NetworkWatch::start);
}

// Defined here because deleting m_sleep needs the full SleepWatch type, which the header only
// declares.
WakeSignals::~WakeSignals() = default;
