#ifndef FAULTTABLE_H
#define FAULTTABLE_H

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

// Deliberate misbehaviour of single pages, so the client's handling of a slow,
// dropped, truncated or failing server can be tried.
struct Fault
{
    enum class Kind { None, Slow, Reset, Broken, Cut, Status500, Status404, Status502, Hang };
    Kind kind = Kind::None;
    int delayMs = 0;
    QString cutBefore; // Cut: the page ends just before the first place of this text

    static std::optional<Kind> kindFromName(const QString &name);
};

class FaultTable
{
public:
    void set(const QString &page, const Fault &fault); // Kind::None clears
    Fault forPage(const QString &page) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Fault> m_faults; // keyed by the lower-cased page name
};

#endif
