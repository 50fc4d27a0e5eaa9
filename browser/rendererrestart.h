#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

// When to bring a page back after its renderer ended. A single end is most
// likely a one-off (a killed process, memory pressure) and is repaired at
// once; ends that follow each other quickly wait longer each time, and once
// they come too often the page would only crash again: the agent is told and
// decides when to try again.
class RendererRestartPolicy
{
public:
    // Ends older than this are forgotten.
    static constexpr qint64 WindowMs = 120000;
    // The end that makes this many within the window is a crash loop.
    static constexpr int LoopEnds = 5;

    // Records an end at `nowMs` (a monotonic clock); the delay before the
    // restart, or nothing when the ends have become a crash loop.
    std::optional<qint64> rendererEnded(qint64 nowMs);
    // The agent asked to try again: start counting afresh.
    void reset() { m_ends.clear(); }
    int recentEnds() const { return int(m_ends.size()); }

private:
    std::deque<qint64> m_ends;
};
