/*
 * Polls an idle time source with a single-shot timer and emits a signal when the idle state flips.
 * poll() sends one query at a time, guarded by m_asking; answered() tries the next source until
 * one has worked, then updates the state and schedules the next poll.
 */
#include "shell/away/idlewatch.h"

#include "shell/away/awaylog.h"

#include <QTimer>

IdleWatch::IdleWatch(std::vector<std::unique_ptr<IdleTimeSource>> sources, QObject *parent)
    : QObject(parent),
      m_sources(std::move(sources)),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &IdleWatch::poll);
}

IdleWatch::~IdleWatch()
{
    // An answer still on its way finds the watch gone.
    ++*m_generation;
}

QString IdleWatch::source() const
{
    return m_sourceFound ? m_sources.at(m_current)->name() : QString();
}

void IdleWatch::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on) {
        poll();
    } else {
        // A query still out is not cancelled. If the watch is switched on again before its answer,
        // that answer carries the polling on.
        m_timer->stop();
        setIdle(false);
    }
}

void IdleWatch::setThresholdMs(qint64 ms)
{
    // The lower limit also keeps the bounds in schedule() in order, as qBound needs its minimum no
    // larger than its maximum.
    m_thresholdMs = qMax<qint64>(ms, PollMs);
    if (m_enabled && !m_asking)
        poll();
}

void IdleWatch::schedule(qint64 inMs)
{
    // With a threshold of 600000 ms and 240000 ms idle, the next poll is 360000 ms away; with 1000
    // ms left it is still 5000.
    m_timer->start(int(qBound<qint64>(PollMs, inMs, m_thresholdMs)));
}

void IdleWatch::poll()
{
    if (!m_enabled || m_asking || m_current >= m_sources.size())
        return;
    m_timer->stop();
    m_asking = true;
    // Copied into the handler so that an answer after destruction is dropped before this is
    // touched.
    const std::weak_ptr<int> alive = m_generation;
    const int generation = *m_generation;
    m_sources.at(m_current)->query([this, alive, generation](std::optional<qint64> idleMs) {
        const std::shared_ptr<int> still = alive.lock();
        if (!still || *still != generation)
            return;
        answered(idleMs);
    });
}

void IdleWatch::answered(std::optional<qint64> idleMs)
{
    m_asking = false;
    if (!idleMs) {
        // Past the last source, poll() would stop at its range check, so the search ends here.
        if (!m_sourceFound && ++m_current < m_sources.size())
            return poll();
        if (!m_sourceFound) {
            if (!std::exchange(m_saidNone, true))
                qCWarning(lcAway) << "no idle time source answers (Mutter, MIT-SCREEN-SAVER,"
                                     " org.freedesktop.ScreenSaver): away when idle is off";
            return;
        }
        // The source in use missed one answer: try again at the next poll.
        if (m_enabled)
            schedule(PollMs);
        return;
    }
    if (!std::exchange(m_sourceFound, true))
        qCInfo(lcAway) << "idle time from" << m_sources.at(m_current)->name();
    // An answer that arrives after switching off still settles the source but leaves the idle
    // state alone.
    if (!m_enabled)
        return;
    setIdle(*idleMs >= m_thresholdMs);
    // Idle: the first input must be seen soon. Active: nothing can change
    // before the threshold is reached at the earliest.
    schedule(m_idle ? PollMs : m_thresholdMs - *idleMs);
}

void IdleWatch::setIdle(bool idle)
{
    if (idle == m_idle)
        return;
    m_idle = idle;
    qCInfo(lcAway) << (idle ? "desktop idle" : "input again");
    emit idleChanged(idle);
}
