// How late a client that the agent does not see hears of a waiting customer.
// The real client runs against the demo web system on the X desktop it is
// started on (run it through scripts/with-xvfb.sh) and logs in by itself.
// Two cases, each trial after the full wait (the engine's intensive timer
// throttling starts after five minutes):
//   hidden: the window closed to the tray with the window manager's close
//     request; timed until the attention signal maps it again (MapNotify);
//   behind: the window shown but under another program's window (one the
//     bench makes, as large as the screen); timed until the window manager's
//     stacking order (_NET_CLIENT_LIST_STACKING) has the client above it.
// Each trial makes a room without an agent appear at a random point of the
// poll cycle (seeded; the seed is printed). Prints figures; it is not a test.
//
//   scripts/with-xvfb.sh build/bench/hidden-attention/hidden_attention_bench
//       [--hidden-seconds 380] [--trials 5] [--case hidden|behind|both] [--seed N] [--client PATH]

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

// A window of "another program": as large as the screen, managed by the
// window manager like any other.
class CoverWindow
{
public:
    explicit CoverWindow(X11Windows &x) : m_x(x)
    {
        xcb_connection_t *c = x.connection();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        const char title[] = "another program";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        xcb_map_window(c, m_window);
        xcb_flush(c);
    }
    ~CoverWindow()
    {
        xcb_destroy_window(m_x.connection(), m_window);
        xcb_flush(m_x.connection());
    }

    xcb_window_t window() const { return m_window; }

    // Asks the window manager to bring it up and focus it, as a pager would.
    void activate()
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_x.atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // from a pager
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_x.connection(), 0, m_x.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_x.connection());
    }

private:
    X11Windows &m_x;
    xcb_window_t m_window;
};

// Whether `upper` lies above `lower` in the window manager's stacking order.
bool above(X11Windows &x, xcb_window_t upper, xcb_window_t lower)
{
    const QList<xcb_window_t> stack = x.stacking();
    const qsizetype u = stack.indexOf(upper), l = stack.indexOf(lower);
    return u >= 0 && l >= 0 && u > l;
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
    const QCommandLineOption hiddenOption("hidden-seconds", "How long the window stays unseen before each trial.",
                                          "seconds", "380");
    const QCommandLineOption trialsOption("trials", "Number of trials of each case.", "n", "5");
    const QCommandLineOption caseOption("case", "hidden, behind or both.", "case", "both");
    const QCommandLineOption seedOption("seed", "Seed of the random points in the poll cycle.", "n");
    const QCommandLineOption clientOption("client", "The client program.", "path", QStringLiteral(QUVA_CLIENT));
    parser.addOptions({hiddenOption, trialsOption, caseOption, seedOption, clientOption});
    parser.process(app);
    const int hiddenSeconds = std::max(0, parser.value(hiddenOption).toInt());
    const int trials = std::max(1, parser.value(trialsOption).toInt());
    const QString only = parser.value(caseOption);
    const quint32 seed = parser.isSet(seedOption) ? parser.value(seedOption).toUInt()
                                                  : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);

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
    std::printf("%d trials a case, each after %d s unseen; room at a random point of the %d ms cycle (seed %u)\n",
                trials, hiddenSeconds, PollPeriodMs, seed);
    std::printf("baseline: none, the client alone; aim: worst at most %d ms (poll period + 100 ms)\n\n",
                PollPeriodMs + 100);
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    QList<qint64> gaps;
    // The console's poll gaps while the window was unseen, from the server's log.
    auto keepGaps = [&] {
        const QList<qint64> polls = roomListTimes(server);
        for (qsizetype i = 1; i < polls.size(); ++i)
            gaps << polls.at(i) - polls.at(i - 1);
    };
    // An agent takes the room; the trial ends once the console has seen it.
    auto roomTaken = [&] {
        setRoom(server, false);
        const int seen = roomListCount(server) + 1;
        return waitUntil([&] { return roomListCount(server) > seen; }, 20000);
    };

    bool complete = true;
    struct Case { const char *name; const char *what; };
    for (const Case c : {Case{"hidden", "hidden to the tray: room appears -> window mapped by the attention signal"},
                         Case{"behind", "behind another window: room appears -> window above it in the stacking"}}) {
        const bool behind = qstrcmp(c.name, "behind") == 0;
        if (only != QLatin1String("both") && only != QLatin1String(c.name))
            continue;
        std::unique_ptr<CoverWindow> cover;
        if (behind) {
            // The attention signal of the last trial showed the window; it must be up.
            if (!x.isViewable(window) && x.waitForMapping(window, true, clock, 10000) < 0)
                return fail("the client's window is not shown");
            cover = std::make_unique<CoverWindow>(x);
        }
        QList<qint64> delays;
        for (int trial = 0; trial < trials; ++trial) {
            if (behind) {
                cover->activate();
                if (!waitUntil([&] { return above(x, cover->window(), window); }, 10000))
                    return fail("the other window did not come above the client's");
            } else {
                x.requestClose(window);
                if (x.waitForMapping(window, false, clock, 10000) < 0)
                    return fail("the close request did not hide the window");
            }
            server.clearRequests();
            idle(x, window, clock, qint64(hiddenSeconds) * 1000);
            keepGaps();
            // The room appears at a different point of the poll cycle each time.
            idle(x, window, clock, random.bounded(PollPeriodMs));
            const qint64 appeared = clock.elapsed();
            setRoom(server, true);
            qint64 seen = -1;
            if (behind) {
                const qint64 end = appeared + 90000;
                while (clock.elapsed() < end && seen < 0) {
                    if (above(x, window, cover->window()))
                        seen = clock.elapsed();
                    else
                        QThread::msleep(2);
                }
            } else {
                seen = x.waitForMapping(window, true, clock, 90000);
            }
            if (seen < 0) {
                std::printf("%s trial %d: no attention signal within 90 s\n", c.name, trial + 1);
                complete = false;
                break;
            }
            delays << seen - appeared;
            std::printf("%s trial %d: %lld ms\n", c.name, trial + 1, seen - appeared);
            std::fflush(stdout);
            if (!roomTaken())
                return fail("the console stopped polling");
        }
        printSpread(c.what, delays);
        std::fflush(stdout);
    }

    std::printf("\nunseen for %d s before each trial\n", hiddenSeconds);
    printSpread("console poll gaps while unseen (server's request log)", gaps);
    return complete ? 0 : 1;
}
