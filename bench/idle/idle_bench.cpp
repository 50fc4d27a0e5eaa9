// What the client costs while it idles, side by side with a bare browser view
// showing the same console (bare_view): memory of each process tree (PSS and
// private memory from /proc/*/smaps_rollup), CPU while polling a quiet
// server with the window visible and hidden, and start-up to the login page.
// The two programs run in turns, one at a time, so that a busy machine
// weighs on both alike; medians with min and max over the rounds.
//
//   idle_bench [rounds] [--seconds N] [--by-process] [--client-flags "FLAGS"]
//       under scripts/with-xvfb.sh (the windows are hidden through the window
//       manager); --by-process adds the figures of each kind of process of
//       the two trees and their wake-ups (context switches); --client-flags
//       gives the client alone these engine switches (QTWEBENGINE_CHROMIUM_FLAGS),
//       to weigh one against the baseline without it

#include "demoserver.h"
#include "processtree.h"

#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const QString agentName = QStringLiteral("demo");
const QString agentPassword = QStringLiteral("demo123");

using ProcessTree::TreeUsage;
using ProcessTree::Usage;
using ProcessTree::median;
using ProcessTree::spread;
using ProcessTree::treeUsage;

// Per kind: the CPU and the wake-ups between two readings, per second of `seconds`.
struct Rates { double cpuPercent = 0; double switchesPerSecond = 0; };

QMap<QString, Rates> rates(const TreeUsage &before, const TreeUsage &after, double seconds)
{
    QMap<QString, Rates> result;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const Usage earlier = before.value(it.key());
        result[it.key()] = Rates{100.0 * (it->cpuSeconds - earlier.cpuSeconds) / seconds,
                                 (it->switches - earlier.switches) / seconds};
    }
    return result;
}

// The tree's usage over `seconds` of idling.
QMap<QString, Rates> idleRates(qint64 root, int seconds)
{
    QElapsedTimer clock;
    const TreeUsage before = treeUsage(root);
    clock.start();
    QThread::sleep(seconds);
    return rates(before, treeUsage(root), double(clock.elapsed()) / 1000);
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool viewable(const QString &window)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QLatin1String("IsViewable"));
}

// The program's largest visible window: the main window, not its tray icon.
QString mainWindowOf(qint64 pid)
{
    QString best;
    qint64 bestArea = 0;
    const QStringList windows = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--pid"), QString::number(pid)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &window : windows) {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        auto number = [&info](const char *label) {
            const qsizetype at = info.indexOf(QLatin1String(label));
            return at < 0 ? 0 : info.mid(at + qstrlen(label)).section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
        };
        const qint64 area = number("Width:") * number("Height:");
        if (area > bestArea) {
            bestArea = area;
            best = window;
        }
    }
    return best;
}

// Closes the program's main window through the window manager (Alt+F4 in
// openbox), as the agent would; both programs then only hide it.
bool hideWindowOf(qint64 pid)
{
    const QString window = mainWindowOf(pid);
    if (window.isEmpty())
        return false;
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    for (int i = 0; i < 50; ++i) {
        if (!viewable(window))
            return true;
        QThread::msleep(100);
    }
    return false;
}

struct Figures { QList<double> startupMs, pss, privateMemory, cpuVisible, cpuHidden, wakeVisible, wakeHidden; };

class Program
{
public:
    Program(const QString &name, const QString &binary, const QString &home) : name(name), m_binary(binary), m_home(home)
    {
        for (const char *folder : {"config", "data", "cache", "runtime"}) {
            QDir().mkpath(m_home + QLatin1Char('/') + QLatin1String(folder));
            QFile::setPermissions(m_home + QLatin1Char('/') + QLatin1String(folder),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
        // No session bus: nothing may be started on demand beside the measured tree.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        if (!engineFlags.isEmpty())
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       (env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) + QLatin1Char(' ') + engineFlags).trimmed());
        return env;
    }

    QString name;
    QStringList arguments;
    QString engineFlags;
    bool verbose = false;
    Figures figures;
    // The same by kind of process (browser, renderer, gpu-process, ...).
    QMap<QString, Figures> byKind;

    // One round: start, wait until the console polls, measure, hide, measure, stop.
    bool measure(DemoServer &server, int seconds)
    {
        server.clearRequests();
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(m_binary, arguments);
        // The login page is loaded once its style sheet has been asked for.
        auto asked = [&server](const QString &page) {
            int count = 0;
            for (const QJsonValue &r : server.requests())
                count += r.toObject().value(QStringLiteral("page")).toString() == page;
            return count;
        };
        while (asked(QStringLiteral("css/quva.css")) == 0 && clock.elapsed() < 60000)
            QThread::msleep(5);
        const qint64 startup = clock.elapsed();
        while (asked(QStringLiteral("quvasyspage/quvaroomlist.asp")) < 2 && clock.elapsed() < 90000)
            QThread::msleep(100);
        bool ok = asked(QStringLiteral("quvasyspage/quvaroomlist.asp")) >= 2;
        if (!ok)
            std::fprintf(stderr, "%s: the console did not poll\n", qPrintable(name));
        if (ok) {
            QThread::sleep(5); // the first cycles and the engine settle
            const TreeUsage memory = treeUsage(process.processId());
            const QMap<QString, Rates> visible = idleRates(process.processId(), seconds);
            ok = hideWindowOf(process.processId());
            if (!ok)
                std::fprintf(stderr, "%s: the window could not be hidden\n", qPrintable(name));
            if (ok) {
                QThread::sleep(2);
                if (verbose) // for a profiler to attach to
                    std::fprintf(stderr, "%s: pid %lld hidden for %d s\n", qPrintable(name),
                                 qint64(process.processId()), seconds);
                const QMap<QString, Rates> hidden = idleRates(process.processId(), seconds);
                figures.startupMs << double(startup);
                for (auto it = memory.cbegin(); it != memory.cend(); ++it) {
                    Figures &f = it.key().isEmpty() ? figures : byKind[it.key()];
                    f.pss << it->pssMiB;
                    f.privateMemory << it->privateMiB;
                    f.cpuVisible << visible.value(it.key()).cpuPercent;
                    f.cpuHidden << hidden.value(it.key()).cpuPercent;
                    f.wakeVisible << visible.value(it.key()).switchesPerSecond;
                    f.wakeHidden << hidden.value(it.key()).switchesPerSecond;
                }
            }
        }
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        return ok;
    }

private:
    QString m_binary;
    QString m_home;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rounds = !args.isEmpty() && args.first().toInt() > 0 ? args.first().toInt() : 3;
    const qsizetype secondsAt = args.indexOf(QStringLiteral("--seconds"));
    const int seconds = secondsAt >= 0 ? std::max(1, args.value(secondsAt + 1).toInt()) : 30;
    const bool detail = args.contains(QStringLiteral("--by-process"));
    const qsizetype flagsAt = args.indexOf(QStringLiteral("--client-flags"));
    const QString clientFlags = flagsAt >= 0 ? args.value(flagsAt + 1) : QString();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "idle_bench needs an X display with a window manager (scripts/with-xvfb.sh)\n");
        return 2;
    }

    // A quiet server: a few visitors and rooms, none waiting, nothing changes.
    DemoServer server;
    if (!server.start({QStringLiteral("--auto-login")})) {
        std::fprintf(stderr, "demo server did not start\n");
        return 1;
    }
    QJsonArray visitors, rooms;
    for (int i = 0; i < 20; ++i)
        visitors.append(QJsonObject{{"ip", QStringLiteral("10.0.0.%1").arg(i + 1)}, {"label", "北京"},
                                    {"ipClass", "常规IP"}, {"ipInfo", "北京市 电信"}, {"visits", "2"},
                                    {"page", "/"}, {"state", "0"}});
    for (int i = 0; i < 3; ++i)
        rooms.append(QJsonObject{{"id", QString::number(40 + i)}, {"created", "2026-12-20 10:11:12"},
                                 {"ip", QStringLiteral("10.1.0.%1").arg(i + 1)}, {"ipNote", "&nbsp"},
                                 {"askedFor", "_none"}, {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{"1001"}}});
    server.setState(QJsonObject{{"rooms", rooms}, {"visitors", visitors}});

    QTemporaryDir homes;
    Program client(QStringLiteral("client"), QStringLiteral(QUVA_CLIENT), homes.path() + QStringLiteral("/client"));
    Program bare(QStringLiteral("bare view"), QStringLiteral(QUVA_BARE_VIEW), homes.path() + QStringLiteral("/bare"));
    bare.arguments = QStringList{server.baseUrl(), agentName, agentPassword};
    client.verbose = bare.verbose = detail;
    client.engineFlags = clientFlags;
    // The client logs in by itself with a remembered password (the server's
    // login page submits once the client has filled it in).
    const QByteArray ownConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", client.environment().value(QStringLiteral("XDG_CONFIG_HOME")).toUtf8());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), agentName);
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(agentPassword));
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("NameBox"), QStringLiteral("1"));
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
    qputenv("XDG_CONFIG_HOME", ownConfig);

    std::printf("%d rounds, CPU over %d s each; baseline: bare view (one QWebEngineView) with the same console; "
                "the two programs take turns, the first alternating\n", rounds, seconds);
    if (!clientFlags.isEmpty())
        std::printf("the client alone with the engine switches: %s\n", qPrintable(clientFlags));
    std::fflush(stdout);
    for (int round = 0; round < rounds; ++round) {
        Program *order[] = {&client, &bare};
        if (round % 2)
            std::swap(order[0], order[1]);
        for (Program *program : order) {
            program->measure(server, seconds);
            std::printf("  round %d %-9s done\n", round + 1, qPrintable(program->name));
            std::fflush(stdout);
        }
    }

    auto ratio = [](const QList<double> &a, const QList<double> &b) {
        return a.isEmpty() || b.isEmpty() || median(b) == 0 ? QStringLiteral("-")
                                                            : QString::number(median(a) / median(b), 'f', 2);
    };
    std::printf("\n%-34s %-26s %-26s %s\n", "median (min..max)", "client", "bare view with console", "ratio");
    const struct { const char *what; QList<double> Figures::*values; int decimals; } rows[] = {
        {"memory, PSS of the tree (MiB)", &Figures::pss, 1},
        {"memory, private of the tree (MiB)", &Figures::privateMemory, 1},
        {"idle CPU, window visible (%)", &Figures::cpuVisible, 2},
        {"idle CPU, window hidden (%)", &Figures::cpuHidden, 2},
        {"idle wake-ups/s, visible", &Figures::wakeVisible, 1},
        {"idle wake-ups/s, hidden", &Figures::wakeHidden, 1},
        {"start-up to login page (ms)", &Figures::startupMs, 0},
    };
    for (const auto &row : rows) {
        std::printf("%-34s %-26s %-26s %s\n", row.what, qPrintable(spread(client.figures.*row.values, row.decimals)),
                    qPrintable(spread(bare.figures.*row.values, row.decimals)),
                    qPrintable(ratio(client.figures.*row.values, bare.figures.*row.values)));
    }
    if (detail) {
        // Where the difference lies: each kind of process, medians over the rounds.
        const struct { const char *what; QList<double> Figures::*values; int decimals; } kindRows[] = {
            {"PSS (MiB)", &Figures::pss, 1},
            {"private (MiB)", &Figures::privateMemory, 1},
            {"CPU visible (%)", &Figures::cpuVisible, 2},
            {"CPU hidden (%)", &Figures::cpuHidden, 2},
            {"wake-ups/s visible", &Figures::wakeVisible, 1},
            {"wake-ups/s hidden", &Figures::wakeHidden, 1},
        };
        std::printf("\nby process: wake-ups are context switches of all its threads\n");
        for (Program *program : {&client, &bare}) {
            std::printf("%s\n", qPrintable(program->name));
            for (auto it = program->byKind.cbegin(); it != program->byKind.cend(); ++it) {
                std::printf("  %s\n", qPrintable(it.key()));
                for (const auto &row : kindRows)
                    std::printf("    %-22s %s\n", row.what, qPrintable(spread(it.value().*row.values, row.decimals)));
            }
        }
    }
    return client.figures.pss.isEmpty() || bare.figures.pss.isEmpty() ? 1 : 0;
}
