/*
 * Counts recent renderer ends and answers each with a restart delay or none.
 */
#include "browser/rendererrestart.h"

#include <algorithm>
#include <array>

std::optional<qint64> RendererRestartPolicy::rendererEnded(qint64 nowMs)
{
    // The clock never runs backwards, so the oldest end is in front.
    while (!m_ends.empty() && nowMs - m_ends.front() >= WindowMs)
        m_ends.pop_front();
    m_ends.push_back(nowMs);
    const int count = int(m_ends.size());
    if (count >= LoopEnds)
        return std::nullopt;
    // At once, then 3 s, then 9 s for every further end.
    static constexpr std::array<qint64, 3> delays{0, 3000, 9000};
    // The fourth end also waits 9 s; the fifth got no delay above.
    return delays[std::min<std::size_t>(std::size_t(count - 1), delays.size() - 1)];
}
