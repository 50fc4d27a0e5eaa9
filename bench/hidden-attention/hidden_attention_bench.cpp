// How late a hidden client hears of a waiting customer. The real client runs
// against the demo web system on the X desktop it is started on (run it
// through scripts/with-xvfb.sh), logs in by itself, and is hidden to the tray
// with the window manager's close request. After a long hidden wait (the
// engine's intensive timer throttling starts after five minutes) each trial
// makes a room without an agent appear on the server and times how long it
// takes until the client's window is mapped again by the attention signal.
// Prints figures; it is not a test.
//
//   scripts/with-xvfb.sh build/bench/hidden-attention/hidden_attention_bench
//       [--hidden-seconds 380] [--trials 10] [--client PATH]

#include "demoserver.h"
#include "x11windows.h"

#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

const QString RoomListPage = QStringLiteral("quvasyspage/quvaroomlist.asp");
constexpr int PollPeriodMs = 3000;

void setRoom(DemoServer &server, bool waiting)
{
    QJsonArray rooms;
    if (waiting)
        rooms << QJsonObject{{"id", "2001"}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                             {"ipNote", "&nbsp"}, {"askedFor", "_none"}, {"guests", QJsonArray{"g1"}},
                             {"agents", QJsonArray{}}};
    server.setState({{"rooms", rooms}, {"visitors", QJsonArray{}}});
}

// Times of the console's room-list requests, in the server's clock.
QList<qint64> roomListTimes(DemoServer &server)
{
    QList<qint64> times;
    for (const QJsonValue &v : server.requests()) {
        const QJsonObject r = v.toObject();
        if (r.value(QStringLiteral("page")).toString() == RoomListPage)
            times << qint64(r.value(QStringLiteral("time_ms")).toDouble());
    }
    return times;
}

int roomListCount(DemoServer &server) { return int(roomListTimes(server).size()); }

// Sleeps in steps, keeping the X connection's queue read.
void idle(X11Windows &x, xcb_window_t window, const QElapsedTimer &clock, qint64 ms)
{
    const qint64 end = clock.elapsed() + ms;
    while (clock.elapsed() < end) {
        x.poll(window, clock);
        QThread::msleep(std::min<qint64>(100, std::max<qint64>(1, end - clock.elapsed())));
    }
}

bool waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void printSpread(const char *what, QList<qint64> values)
{
    if (values.isEmpty()) {
        std::printf("%s: no values\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%s: median %lld ms, worst %lld ms, best %lld ms (n = %lld)\n", what,
                values.at(values.size() / 2), values.last(), values.first(), qint64(values.size()));
}

int fail(const char *why)
{
    std::fprintf(stderr, "hidden_attention_bench: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption hiddenOption("hidden-seconds", "How long the window stays hidden before the trials.",
                                          "seconds", "380");
    const QCommandLineOption trialsOption("trials", "Number of trials.", "n", "10");
    const QCommandLineOption clientOption("client", "The client program.", "path", QStringLiteral(QUVA_CLIENT));
    parser.addOptions({hiddenOption, trialsOption, clientOption});
    parser.process(app);
    const int hiddenSeconds = std::max(0, parser.value(hiddenOption).toInt());
    const int trials = std::max(1, parser.value(trialsOption).toInt());

    X11Windows x;
    if (!x.isOpen())
        return fail("no X display (run it through scripts/with-xvfb.sh)");

    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toUtf8());
    }

    // A login page that logs in by itself once the client has filled it.
    DemoServer server;
    if (!server.start({QStringLiteral("--auto-login")}))
        return fail("demo server did not start");
    setRoom(server, false);
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), QStringLiteral("demo"));
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(QStringLiteral("demo123")));
    APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
    client.setProcessEnvironment(env);
    // The engine's start-up chatter would drown the figures.
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start(parser.value(clientOption), {});
    if (!client.waitForStarted(10000))
        return fail("the client did not start");
    const auto stopClient = qScopeGuard([&client] {
        client.terminate();
        if (!client.waitForFinished(10000))
            client.kill();
    });

    xcb_window_t window = XCB_WINDOW_NONE;
    if (!waitUntil([&] { return (window = x.findByCaption(client.processId(), QStringLiteral("Quva在线客服系统"))) != XCB_WINDOW_NONE; }, 30000))
        return fail("the client's window did not appear");
    x.watch(window);
    if (!waitUntil([&] { return roomListCount(server) >= 2; }, 30000))
        return fail("the console did not start polling");

    QElapsedTimer clock;
    clock.start();
    x.requestClose(window);
    if (x.waitForMapping(window, false, clock, 10000) < 0)
        return fail("the close request did not hide the window");
    server.clearRequests();
    std::printf("window hidden to the tray; waiting %d s\n", hiddenSeconds);
    std::fflush(stdout);
    idle(x, window, clock, qint64(hiddenSeconds) * 1000);

    QList<qint64> gaps;
    const QList<qint64> polls = roomListTimes(server);
    for (qsizetype i = 1; i < polls.size(); ++i)
        gaps << polls.at(i) - polls.at(i - 1);

    QList<qint64> delays;
    for (int trial = 0; trial < trials; ++trial) {
        // The room appears at a different point of the poll cycle each time.
        idle(x, window, clock, QRandomGenerator::global()->bounded(PollPeriodMs));
        const qint64 appeared = clock.elapsed();
        setRoom(server, true);
        const qint64 mapped = x.waitForMapping(window, true, clock, 90000);
        if (mapped < 0) {
            std::printf("trial %d: no attention signal within 90 s\n", trial + 1);
            break;
        }
        delays << mapped - appeared;
        std::printf("trial %d: %lld ms\n", trial + 1, mapped - appeared);
        std::fflush(stdout);

        // An agent takes the room; once the console has seen it, hide again.
        setRoom(server, false);
        const int seen = roomListCount(server) + 1;
        if (!waitUntil([&] { return roomListCount(server) > seen; }, 20000))
            return fail("the console stopped polling");
        x.requestClose(window);
        if (x.waitForMapping(window, false, clock, 10000) < 0)
            return fail("the close request did not hide the window");
    }

    std::printf("\nhidden for %d s before the trials\n", hiddenSeconds);
    printSpread("console poll gaps while hidden (server's request log)", gaps);
    printSpread("room appears -> window mapped by the attention signal", delays);
    std::printf("aim: worst at most %d ms (poll period + 100 ms)\n", PollPeriodMs + 100);
    return delays.size() == trials ? 0 : 1;
}
