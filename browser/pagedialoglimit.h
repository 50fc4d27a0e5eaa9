#pragma once

#include <QtGlobal>

#include <deque>

// How many boxes (alert, confirm, prompt) one page may show. A page that
// asks in a loop would keep the agent clicking boxes away instead of
// watching the console: after MaxDialogs within WindowMs, its further boxes
// are dropped until it loads again, and the agent is told once.
class PageDialogLimit
{
public:
    static constexpr int MaxDialogs = 3;
    static constexpr qint64 WindowMs = 10000;

    enum class Verdict {
        Show,
        DropAndTell, // the first one dropped: the agent learns why boxes stop
        Drop,
    };

    // The page asks for a box at `nowMs` (a monotonic clock).
    Verdict asked(qint64 nowMs);
    // The page has loaded again: it starts afresh.
    void pageLoaded();
    bool dropping() const { return m_dropping; }

private:
    std::deque<qint64> m_shown;
    bool m_dropping = false;
};
