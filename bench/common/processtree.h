#ifndef PROCESSTREE_H
#define PROCESSTREE_H

// What a program and the engine's helpers below it hold, read from /proc:
// the tree of processes, the kind of each (browser, zygote, renderer, ...),
// PSS and private memory (smaps_rollup), CPU time and context switches.
// Shared by the benchmarks; header-only.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMultiMap>
#include <QStringList>
#include <algorithm>
#include <unistd.h>

namespace ProcessTree {

inline QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold blanks; the fields after it do not.
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

inline qint64 parentOf(qint64 pid) { return statFields(pid).value(1).toLongLong(); }

// Every process below `root`, `root` included.
inline QList<qint64> processes(qint64 root)
{
    QMultiMap<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            children.insert(parentOf(pid), pid);
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.values(tree[i]);
    return tree;
}

// The words of a process's command line. The engine's helpers rewrite theirs
// into one string joined by blanks (with NULs after it), so both separators
// count.
inline QList<QByteArray> commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace('\0', ' ');
    QList<QByteArray> words = text.split(' ');
    words.removeAll(QByteArray());
    return words;
}

// What one process of the tree is: the browser (the program itself) or one
// of the engine's helpers, by the --type the engine starts it with
// ("renderer", "gpu-process", "utility: network.mojom.NetworkService", ...).
inline QString kind(qint64 pid, qint64 root)
{
    if (pid == root)
        return QStringLiteral("browser");
    const QList<QByteArray> words = commandLine(pid);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString type, subType;
    for (const QByteArray &word : words) {
        if (word.startsWith("--type="))
            type = QString::fromUtf8(word.mid(7));
        else if (word.startsWith("--utility-sub-type="))
            subType = QString::fromUtf8(word.mid(19));
    }
    if (type.isEmpty())
        return QFileInfo(QString::fromUtf8(words.first())).fileName();
    // Renderers are forked from the zygote and keep its command line.
    if (type == QLatin1String("zygote") && parentOf(pid) != root)
        return QStringLiteral("renderer (zygote child)");
    return subType.isEmpty() ? type : type + QStringLiteral(": ") + subType;
}

// Figures of one process, or of all processes of one kind.
struct Usage
{
    int processes = 0;
    double pssMiB = 0;
    double privateMiB = 0;
    double cpuSeconds = 0; // user and system time
    double switches = 0;   // context switches of all threads: how often it woke up

    Usage &operator+=(const Usage &other)
    {
        processes += other.processes;
        pssMiB += other.pssMiB;
        privateMiB += other.privateMiB;
        cpuSeconds += other.cpuSeconds;
        switches += other.switches;
        return *this;
    }
};

inline Usage usage(qint64 pid, bool withSwitches = true)
{
    Usage usage;
    usage.processes = 1;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const double kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
            if (line.startsWith("Pss:"))
                usage.pssMiB += kib / 1024;
            else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
                usage.privateMiB += kib / 1024;
        }
    }
    const QList<QByteArray> fields = statFields(pid);
    // utime and stime, fields 14 and 15 of the line
    usage.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    if (!withSwitches)
        return usage;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return usage;
}

// The tree's usage, by kind of process; "" holds the whole tree.
using TreeUsage = QMap<QString, Usage>;

inline TreeUsage treeUsage(qint64 root)
{
    TreeUsage result;
    for (qint64 pid : processes(root)) {
        const Usage one = usage(pid);
        result[kind(pid, root)] += one;
        result[QString()] += one;
    }
    return result;
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median (min..max)"
inline QString spread(const QList<double> &values, int decimals)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    return QStringLiteral("%1 (%2..%3)")
        .arg(median(values), 0, 'f', decimals)
        .arg(*std::min_element(values.begin(), values.end()), 0, 'f', decimals)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', decimals);
}

} // namespace ProcessTree

#endif
