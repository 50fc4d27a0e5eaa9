/*
 * Keeps at most one fault per page behind a mutex, with page names lower-cased both when stored
 * and when looked up, so their case does not matter.
 */
#include "faulttable.h"

using Lock = std::lock_guard<std::mutex>;

std::optional<Fault::Kind> Fault::kindFromName(const QString &name)
{
    static const QHash<QString, Kind> kinds{{"none", Kind::None},
                                            {"slow", Kind::Slow},
                                            {"reset", Kind::Reset},
                                            {"broken", Kind::Broken},
                                            {"cut", Kind::Cut},
                                            {"status500", Kind::Status500},
                                            {"status404", Kind::Status404},
                                            {"status502", Kind::Status502},
                                            {"hang", Kind::Hang}};
    // An unknown name gives nothing rather than Kind::None, so a caller can tell a typing mistake
    // from a wish to clear the fault.
    const auto it = kinds.constFind(name.toLower());
    if (it == kinds.constEnd())
        return std::nullopt;
    return *it;
}

void FaultTable::set(const QString &page, const Fault &fault)
{
    Lock lock(m_mutex);
    if (fault.kind == Fault::Kind::None)
        m_faults.remove(page.toLower());
    else
        m_faults.insert(page.toLower(), fault);
}

Fault FaultTable::forPage(const QString &page) const
{
    Lock lock(m_mutex);
    // A page without an entry gets a default Fault: Kind::None and no delay.
    return m_faults.value(page.toLower());
}
