/*
 * Turns each incomplete page into a reload delay, or none, and flags the first of a run.
 */
#include "core/mainpageretry.h"

MainPageRetry::Step MainPageRetry::pageIncomplete(qint64 nowMs)
{
    Step step;
    // Taken before the run is marked as begun, or it would never be true.
    step.tellAgent = !m_inRun;
    m_inRun = true;
    step.reloadInMs = m_backOff.rendererEnded(nowMs);
    return step;
}

void MainPageRetry::pageComplete()
{
    m_inRun = false;
    m_backOff.reset();
}
