#pragma once

// What the X server and the window manager say about the desktop, read with
// xprop and xdotool: what the agent sees, not what was handed to Qt.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QWindow>

namespace X11Desktop {

// The tools the readings below run.
inline const QStringList Tools{QStringLiteral("xdotool"), QStringLiteral("xprop"), QStringLiteral("xwininfo")};

// What a desktop test lacks: the X server (with its window manager and tray
// host) that scripts/with-xvfb.sh gives every test ctest registers as an X
// test, and the tools scripts/install-deps.sh installs. Empty when nothing
// is missing. A machine without them is a broken test machine, not another
// kind of desktop: the test fails with this text rather than skip and pass.
inline QString whatIsMissing(const QStringList &tools, bool needsX = true)
{
    QStringList missing;
    if (needsX && QGuiApplication::platformName() != QLatin1String("xcb"))
        missing << QStringLiteral("no X server (Qt platform \"%1\"): run the test through scripts/with-xvfb.sh, "
                                  "as ctest does").arg(QGuiApplication::platformName());
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << QStringLiteral("%1 is not installed: scripts/install-deps.sh installs it").arg(tool);
    }
    return missing.join(QStringLiteral("; "));
}

// Numbers that follow a label in a tool's output, for example
// "Absolute upper-left X:  12" or "_NET_WORKAREA = 0, 0, 1280, 1000".
inline QList<int> numbersAfter(const QString &output, const QString &label)
{
    const qsizetype at = output.indexOf(label);
    if (at < 0)
        return {};
    const QString line = output.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0);
    QList<int> numbers;
    for (const QString &part : line.split(QRegularExpression(QStringLiteral("[^-0-9]+")), Qt::SkipEmptyParts))
        numbers << part.toInt();
    return numbers;
}

inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The window ids after "#" in xprop's answer for a property of type WINDOW.
inline QList<WId> windowIds(const QString &xpropLine)
{
    QList<WId> ids;
    const int hash = xpropLine.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return ids;
    for (const QString &item : xpropLine.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(item.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// _NET_ACTIVE_WINDOW on the root window: the window the window manager has
// activated.
inline WId activeWindow()
{
    const QList<WId> ids = windowIds(run(QStringLiteral("xprop"), {"-root", "_NET_ACTIVE_WINDOW"}));
    return ids.isEmpty() ? 0 : ids.first();
}

// The client window that has the keyboard (XGetInputFocus).
inline WId inputFocus()
{
    return run(QStringLiteral("xdotool"), {"getwindowfocus"}).toULongLong();
}

// _NET_CLIENT_LIST_STACKING: the managed windows, bottom to top.
inline QList<WId> stacking()
{
    return windowIds(run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"}));
}

inline bool isAbove(WId upper, WId lower)
{
    const QList<WId> stack = stacking();
    const qsizetype u = stack.indexOf(upper);
    const qsizetype l = stack.indexOf(lower);
    return u >= 0 && l >= 0 && u > l;
}

// The atoms of the window's _NET_WM_STATE.
inline QStringList wmState(WId window)
{
    const QString line = run(QStringLiteral("xprop"), {"-id", QString::number(window), "_NET_WM_STATE"});
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    QStringList atoms;
    for (const QString &atom : line.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        atoms.append(atom.trimmed());
    return atoms;
}

inline bool demandsAttention(WId window)
{
    return wmState(window).contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
}

// Mapped and on the screen: neither withdrawn nor iconic.
inline bool isViewable(WId window)
{
    return run(QStringLiteral("xwininfo"), {"-id", QString::number(window)})
        .contains(QStringLiteral("Map State: IsViewable"));
}

inline void activate(WId window)
{
    run(QStringLiteral("xdotool"), {"windowactivate", QString::number(window)});
}

// A window of another program (xmessage), covering the given bounds, and
// activated: the agent types in it.
class OtherProgram
{
public:
    explicit OtherProgram(const QRect &bounds)
    {
        static int count = 0;
        const QString title =
            QStringLiteral("another program %1.%2").arg(QCoreApplication::applicationPid()).arg(++count);
        m_process.start(QStringLiteral("xmessage"),
                        {"-title", title, "-geometry",
                         QStringLiteral("%1x%2+%3+%4").arg(bounds.width()).arg(bounds.height())
                             .arg(bounds.x()).arg(bounds.y()),
                         "the agent types here"});
        if (!m_process.waitForStarted(10000))
            return;
        // --sync waits until the window is on the screen; run() bounds it.
        m_window = run(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"})
                       .section(QLatin1Char('\n'), 0, 0).toULongLong();
        if (m_window)
            run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(m_window)});
    }
    ~OtherProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    WId window() const { return m_window; }

private:
    QProcess m_process;
    WId m_window = 0;
};

} // namespace X11Desktop
