// Memory and CPU over a long working day: the client and the bare view
// (bare_view, the same console in one QWebEngineView) side by side against
// the demo web system in its demo mode, where visitors come and go and
// customers wait in rooms. The runner plays the agent: it takes each waiting
// room after a while (as opening the chat room does), and now and then it
// hides both windows through the window manager; the client's comes back by
// its attention signal when the next customer waits, and the bare view is
// shown again at that moment. Every minute it samples PSS, private memory and
// CPU of each process tree, per kind of process, and at the end prints the
// slopes from hour 1 on (the engine warms up in the first hour), beside the
// slopes over the whole run after its first ten minutes.
//
//   scripts/with-xvfb.sh build/bench/soak/soak_bench [--minutes 480] [--seed N]
//       [--sample-seconds 60] [--from-minute 60]
//
// SIGINT or SIGTERM ends the run early, with its figures.

#include "demoserver.h"
#include "processtree.h"
#include "x11windows.h"

#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

const QString agentName = QStringLiteral("demo");
const QString agentPassword = QStringLiteral("demo123");

// One reading of a tree: minutes since the start, memory by kind ("" is the
// whole tree) and the CPU since the reading before, in per cent of one core.
struct Sample
{
    double minute = 0;
    ProcessTree::TreeUsage memory;
    QMap<QString, double> cpuPercent;
};

// One of the two programs under test, with its own folders.
class Program
{
public:
    Program(const QString &name, const QString &binary, const QString &home) : name(name), m_binary(binary), m_home(home)
    {
        for (const char *folder : {"config", "data", "cache", "runtime"}) {
            QDir().mkpath(path(folder));
            QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString path(const char *folder) const { return m_home + QLatin1Char('/') + QLatin1String(folder); }

    bool start(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
        // No session bus: nothing may be started on demand beside the measured trees.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(m_binary, arguments);
        return process.waitForStarted(10000);
    }

    bool running() const { return process.state() == QProcess::Running && ::kill(pid_t(process.processId()), 0) == 0; }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Reads the tree's memory and its CPU since the last reading, process by
    // process, so that a helper that ended or began between two readings
    // neither takes time back nor brings its whole life into one minute twice.
    void sample(double minute, double seconds)
    {
        Sample s;
        s.minute = minute;
        QHash<qint64, double> cpu;
        const qint64 root = process.processId();
        for (qint64 pid : ProcessTree::processes(root)) {
            const ProcessTree::Usage one = ProcessTree::usage(pid, false);
            const QString kind = ProcessTree::kind(pid, root);
            s.memory[kind] += one;
            s.memory[QString()] += one;
            cpu.insert(pid, one.cpuSeconds);
            const double spent = one.cpuSeconds - m_lastCpu.value(pid, m_samples.isEmpty() ? one.cpuSeconds : 0);
            if (seconds > 0) {
                s.cpuPercent[kind] += 100 * spent / seconds;
                s.cpuPercent[QString()] += 100 * spent / seconds;
            }
        }
        m_lastCpu = cpu;
        m_samples << s;
    }

    const QList<Sample> &samples() const { return m_samples; }

    QString name;
    QProcess process;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool hidden = false;

private:
    QString m_binary;
    QString m_home;
    QHash<qint64, double> m_lastCpu;
    QList<Sample> m_samples;
};

// Least squares slope of (minute, value) in units per hour; NaN below three points.
double slopePerHour(const QList<QPair<double, double>> &points)
{
    const qsizetype n = points.size();
    if (n < 3)
        return qQNaN();
    double mx = 0, my = 0;
    for (const auto &p : points) {
        mx += p.first;
        my += p.second;
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0, sxx = 0;
    for (const auto &p : points) {
        sxy += (p.first - mx) * (p.second - my);
        sxx += (p.first - mx) * (p.first - mx);
    }
    return sxx > 0 ? 60 * sxy / sxx : qQNaN();
}

QString number(double value, int decimals, bool sign = false)
{
    if (qIsNaN(value))
        return QStringLiteral("-");
    return (sign && value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', decimals);
}

// Slopes and levels of each kind of process of one program, over the samples
// from `fromMinute` on.
void printSlopes(const Program &program, double fromMinute)
{
    QStringList kinds;
    for (const Sample &s : program.samples())
        for (const QString &kind : s.memory.keys())
            if (!kinds.contains(kind))
                kinds << kind;
    std::sort(kinds.begin(), kinds.end());
    std::printf("  %s\n", qPrintable(program.name));
    std::printf("    %-38s %8s %10s %8s %10s %8s %5s\n", "kind", "private", "MiB/h", "PSS", "MiB/h", "CPU %", "procs");
    for (const QString &kind : kinds) {
        QList<QPair<double, double>> privatePoints, pssPoints;
        QList<double> cpu, procs;
        double lastPrivate = qQNaN(), lastPss = qQNaN();
        for (const Sample &s : program.samples()) {
            if (s.minute < fromMinute)
                continue;
            const ProcessTree::Usage u = s.memory.value(kind);
            privatePoints << qMakePair(s.minute, u.privateMiB);
            pssPoints << qMakePair(s.minute, u.pssMiB);
            cpu << s.cpuPercent.value(kind);
            procs << u.processes;
            lastPrivate = u.privateMiB;
            lastPss = u.pssMiB;
        }
        if (privatePoints.isEmpty())
            continue;
        double cpuMean = 0;
        for (double c : cpu)
            cpuMean += c / double(cpu.size());
        std::printf("    %-38s %8s %10s %8s %10s %8s %5s\n",
                    qPrintable(kind.isEmpty() ? QStringLiteral("whole tree") : kind), qPrintable(number(lastPrivate, 1)),
                    qPrintable(number(slopePerHour(privatePoints), 2, true)), qPrintable(number(lastPss, 1)),
                    qPrintable(number(slopePerHour(pssPoints), 2, true)), qPrintable(number(cpuMean, 2)),
                    qPrintable(number(ProcessTree::median(procs), 0)));
    }
}

// The largest managed window of the process: its main window.
xcb_window_t mainWindowOf(X11Windows &x, qint64 pid)
{
    const QList<xcb_window_t> windows = x.managedWindowsOf(pid);
    return windows.isEmpty() ? XCB_WINDOW_NONE : windows.first();
}

bool waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs || stopRequested)
            return false;
        QThread::msleep(100);
    }
    return true;
}

int fail(const char *why)
{
    std::fprintf(stderr, "soak_bench: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption minutesOption("minutes", "How long the two programs run.", "N", "480");
    const QCommandLineOption seedOption("seed", "Seed of the agent's random pauses.", "N");
    const QCommandLineOption sampleOption("sample-seconds", "Seconds between two samples.", "N", "60");
    const QCommandLineOption fromOption("from-minute", "Slopes from this minute on.", "N", "60");
    parser.addOptions({minutesOption, seedOption, sampleOption, fromOption});
    parser.process(app);
    const int minutes = std::max(1, parser.value(minutesOption).toInt());
    const int sampleSeconds = std::max(5, parser.value(sampleOption).toInt());
    const double fromMinute = std::max(0.0, parser.value(fromOption).toDouble());
    const quint32 seed = parser.isSet(seedOption) ? parser.value(seedOption).toUInt()
                                                  : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);

    X11Windows x;
    if (!x.isOpen())
        return fail("no X display (run it through scripts/with-xvfb.sh)");
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    DemoServer server;
    if (!server.start({QStringLiteral("--demo"), QStringLiteral("--auto-login")}))
        return fail("demo server did not start");

    QTemporaryDir homes;
    Program client(QStringLiteral("client"), QStringLiteral(QUVA_CLIENT), homes.path() + QStringLiteral("/client"));
    Program bare(QStringLiteral("bare view (baseline)"), QStringLiteral(QUVA_BARE_VIEW), homes.path() + QStringLiteral("/bare"));
    // The client logs in by itself with a remembered password.
    qputenv("XDG_CONFIG_HOME", client.path("config").toUtf8());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), agentName);
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(agentPassword));
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("NameBox"), QStringLiteral("1"));
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));

    std::printf("soak: client and baseline (bare view with the same console) side by side for %d min against the "
                "demo system in demo mode; a sample every %d s; seed %u; started %s UTC\n",
                minutes, sampleSeconds, seed,
                qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    std::fflush(stdout);
    const auto stopAll = qScopeGuard([&] {
        client.stop();
        bare.stop();
    });
    if (!client.start({}) || !bare.start({server.baseUrl(), agentName, agentPassword}))
        return fail("a program did not start");

    // Both consoles poll once each has a window.
    for (Program *p : {&client, &bare}) {
        if (!waitUntil([&] { return (p->window = mainWindowOf(x, p->process.processId())) != XCB_WINDOW_NONE; }, 60000))
            return fail("a program's window did not appear");
    }
    auto polls = [&server] {
        QSet<QString> sessions;
        for (const QJsonValue &r : server.requests())
            if (r.toObject().value(QStringLiteral("page")).toString() == QLatin1String("quvasyspage/quvaroomlist.asp"))
                sessions.insert(r.toObject().value(QStringLiteral("session")).toString());
        return sessions.size();
    };
    if (!waitUntil([&] { return polls() >= 2; }, 90000))
        return fail("the two consoles did not both poll");
    server.clearRequests();

    // The agent's own session, with which the runner takes waiting rooms.
    const QString cookie = DemoServer::sessionCookieName() + QLatin1Char('=') + server.newSession();
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QHash<QString, qint64> takeAt; // room id -> when the agent takes it

    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(minutes) * 60000;
    qint64 nextSampleMs = 0;
    qint64 nextHideMs = (1 + random.bounded(3)) * 60000; // first soon, then every 3 to 10 min
    qint64 lastSampleMs = 0;
    int hides = 0, roomsTaken = 0;
    enum class Windows { Shown, Closing, Hidden } windows = Windows::Shown;
    qint64 closedAtMs = 0, hiddenMs = 0;
    bool ended = false;
    std::printf("%6s | %-36s | %-36s\n", "minute", "client: private, PSS MiB, CPU %", "bare view: private, PSS MiB, CPU %");
    while (!stopRequested && clock.elapsed() < endMs) {
        const qint64 now = clock.elapsed();
        if (!client.running() || !bare.running()) {
            std::printf("%s ended at minute %.1f\n", client.running() ? "the bare view" : "the client", double(now) / 60000);
            ended = true;
            break;
        }
        if (now >= nextSampleMs) {
            const double seconds = double(now - lastSampleMs) / 1000;
            client.sample(double(now) / 60000, seconds);
            bare.sample(double(now) / 60000, seconds);
            lastSampleMs = now;
            nextSampleMs += qint64(sampleSeconds) * 1000;
            auto line = [](const Program &p) {
                const Sample &s = p.samples().last();
                return QStringLiteral("%1, %2, %3%4")
                    .arg(s.memory.value(QString()).privateMiB, 7, 'f', 1)
                    .arg(s.memory.value(QString()).pssMiB, 7, 'f', 1)
                    .arg(s.cpuPercent.value(QString()), 5, 'f', 2)
                    .arg(p.hidden ? QStringLiteral(" hidden") : QString());
            };
            std::printf("%6.1f | %-36s | %-36s\n", double(now) / 60000, qPrintable(line(client)), qPrintable(line(bare)));
            std::fflush(stdout);
        }

        // Waiting rooms are taken after 5 to 45 s, as an agent gets to them.
        for (const QJsonValue &value : server.state().value(QStringLiteral("rooms")).toArray()) {
            const QJsonObject room = value.toObject();
            const QString id = room.value(QStringLiteral("id")).toString();
            if (!room.value(QStringLiteral("agents")).toArray().isEmpty()) {
                takeAt.remove(id);
                continue;
            }
            if (!takeAt.contains(id))
                takeAt.insert(id, now + 5000 + random.bounded(40000));
            else if (now >= takeAt.value(id)) {
                QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("QuvaServer.asp?roomid=%1&kfid=1001")
                                                                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(id)))));
                request.setRawHeader("Cookie", cookie.toUtf8());
                QNetworkReply *reply = network.get(request);
                DemoServer::waitFor(reply);
                reply->deleteLater();
                takeAt.remove(id);
                ++roomsTaken;
            }
        }

        // Now and then both windows are closed to the tray; the client's
        // comes back with the next waiting customer, and the bare view with it.
        for (Program *p : {&client, &bare})
            p->hidden = !x.isViewable(p->window);
        if (windows == Windows::Shown && now >= nextHideMs) {
            x.requestClose(client.window);
            x.requestClose(bare.window);
            windows = Windows::Closing;
            closedAtMs = now;
            nextHideMs = now + (3 + random.bounded(8)) * 60000;
        } else if (windows == Windows::Closing && client.hidden) {
            windows = Windows::Hidden;
            ++hides;
        } else if (windows == Windows::Hidden && client.hidden) {
            hiddenMs += 1000;
        } else if ((windows == Windows::Hidden && !client.hidden)
                   || (windows == Windows::Closing && now - closedAtMs > 30000)) {
            windows = Windows::Shown;
            if (bare.hidden) {
                bare.process.write("show\n");
                bare.process.waitForBytesWritten(1000);
            }
        }
        QCoreApplication::processEvents();
        QThread::msleep(1000);
    }

    const double ranMinutes = double(clock.elapsed()) / 60000;
    std::printf("\nran %.1f min%s: the windows hidden %d times (the client's %.1f min in all), %d rooms taken; "
                "seed %u\n", ranMinutes, stopRequested ? " (stopped early)" : ended ? " (a program ended)" : "", hides,
                double(hiddenMs) / 60000, roomsTaken, seed);
    std::printf("baseline: bare view, one QWebEngineView with the same console, run at the same time\n");
    const double warmUp = std::min(10.0, ranMinutes / 4);
    for (double from : {fromMinute, warmUp}) {
        int points = 0;
        for (const Sample &s : client.samples())
            points += s.minute >= from;
        std::printf("\nslopes from minute %.0f on (%d samples, last values, least squares per hour, mean CPU)%s\n",
                    from, points,
                    points < 3 ? ": too few samples"
                    : ranMinutes - from < 180 ? ": a short stretch; a slope over it mixes a leak with the engine's "
                                                "own slow swings"
                                              : "");
        printSlopes(client, from);
        printSlopes(bare, from);
        if (fromMinute <= warmUp)
            break;
    }
    std::fflush(stdout);
    return 0;
}
