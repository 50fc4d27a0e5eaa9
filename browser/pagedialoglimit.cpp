/*
 * Keeps the times of the boxes shown lately in a sliding window and, once it is full, drops
 * requests until pageLoaded.
 */
#include "browser/pagedialoglimit.h"

PageDialogLimit::Verdict PageDialogLimit::asked(qint64 nowMs)
{
    if (m_dropping)
        return Verdict::Drop;
    // With boxes at 0, 4000 and 9000 ms, a request at 9999 is dropped, while one at 10000 finds
    // the first expired and is shown.
    while (!m_shown.empty() && nowMs - m_shown.front() >= WindowMs)
        m_shown.pop_front();
    if (int(m_shown.size()) >= MaxDialogs) {
        m_dropping = true;
        return Verdict::DropAndTell;
    }
    m_shown.push_back(nowMs);
    return Verdict::Show;
}

void PageDialogLimit::pageLoaded()
{
    m_shown.clear();
    m_dropping = false;
}
