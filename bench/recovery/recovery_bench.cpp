// How long the client takes to be useful again after each kind of fault:
// per case, the time from the end of the fault to the console showing the
// server's current lists again (for a lost session: to the login page shown
// and the agent told). The real client window and engine against the demo
// web system; prints median and worst of the rounds.
//
//     build/bench/recovery/recovery_bench [rounds [case]] [--seed N]   (default 20, every case)
//
// Each fault begins at a random point of the console's 3 s cycle (a pause of
// 0 to 3 s first, drawn from a seeded generator whose seed is printed), as an
// agent's faults do; the lost session is ended in a steady state, a few cycles
// after the login before it, not at once after it.
//
// Every wait here runs a real event loop, as the client's own exec() does.
// QTest::qWaitFor makes one pass over the events posted before it and then
// sleeps 10 ms; the engine posts the next step of its work while it runs, so
// under it the engine advanced by about one step per pass. Right after a page
// load (the new login of the session round) that backlog held a hand-over for
// 5 to more than 20 s, where the client itself takes one poll cycle and a
// fraction of a second.
//
// The cases of logind's resume and NetworkManager's return need a private
// system bus, where tests/e2e/fake-wake-services.py plays both:
//     scripts/with-system-bus.sh build/bench/recovery/recovery_bench

#include "clientfixture.h"
#include "demoserver.h"
#include "fakewakeservices.h"
#include "webenginetest.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

const QString RoomList = QStringLiteral("quvasyspage/quvaroomlist.asp");
const QString VisitorList = QStringLiteral("quvasyspage/quvainvitation.asp");
constexpr int PollPeriodMs = 3000;

// Runs the event loop for `ms`.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, at most `limitMs`. `done` must
// not wait itself: it is asked from a timer.
bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= limitMs)
            loop.quit();
    });
    look.start(10);
    loop.exec();
    return done();
}

// The page's answer to `source` as text; empty when it gives none in time.
QString evaluate(QWebEnginePage *page, const QString &source, int limitMs = 5000)
{
    struct Answer { QString text; bool done = false; QPointer<QEventLoop> loop; };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    page->runJavaScript(source, [answer](const QVariant &value) {
        answer->text = value.toString();
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!answer->done)
        loop.exec();
    return answer->text;
}

class RecoveryBench
{
public:
    RecoveryBench(int rounds, const QString &only, quint32 seed) : m_rounds(rounds), m_only(only), m_seed(seed), m_random(seed)
    {
    }

    bool run()
    {
        // Sessions kept in a store, so that a server started again still knows the agent.
        m_serverArgs = QStringList{QStringLiteral("--sessions"), m_store.filePath(QStringLiteral("sessions.json"))};
        if (!m_store.isValid() || !m_server.start(m_serverArgs))
            return false;
        // Before the first client loads its network backend, which picks
        // NetworkManager only when that answers on the bus.
        const bool wakeServices = (wanted("sleep") || wanted("network")) && m_wakeServices.start();
        std::printf("recovery after a fault, ms from the fault's end; %d rounds a case, each fault at a random "
                    "point of the 3 s cycle (seed %u)\n", m_rounds, m_seed);
        std::printf("baseline: none, the client alone; a fault that only waits for the next poll takes 0 to 3000 ms\n");
        std::printf("%-34s %8s %8s %8s %4s\n", "case", "best", "median", "worst", "n");
        if (wanted("renderer"))
            report("renderer killed", [this](int r) { return rendererKilled(r); }, true);
        if (wanted("hang"))
            report("reply hung 12 s", [this](int r) { return hungReply(r); });
        if (wanted("unreachable"))
            report("server unreachable 8 s", [this](int r) { return unreachable(r); });
        if (wanted("stopped"))
            report("server stopped 8 s, started again", [this](int r) { return stopped(r); });
        if (wanted("resume"))
            report("resume after a wait (clock jump)", [this](int r) { return resumed(r); });
        for (const char *name : {"sleep", "network"}) {
            if (wanted(name) && !wakeServices)
                std::printf("%-34s needs a private system bus (scripts/with-system-bus.sh)\n", name);
        }
        if (wanted("sleep") && wakeServices)
            report("resume from sleep (logind)", [this](int r) {
                return woken(r + 500, FakeWakeServices::sleep(), FakeWakeServices::resume());
            });
        if (wanted("network") && wakeServices)
            report("network back (NetworkManager)", [this](int r) {
                return woken(r + 600, FakeWakeServices::networkDown(), FakeWakeServices::networkUp());
            });
        if (wanted("session"))
            report("session lost: login page, agent told", [this](int r) { return sessionLost(r); });
        return true;
    }

private:
    using Round = std::function<qint64(int)>;

    // Each round on its own client where a round leaves traces in the client
    // (a renderer's end counts towards a crash loop).
    void report(const char *name, const Round &round, bool clientPerRound = false)
    {
        QList<qint64> times;
        for (int r = 0; r < m_rounds; ++r) {
            if (!m_client || clientPerRound) {
                m_client.reset();
                if (!startClient()) {
                    std::printf("%-34s client did not start\n", name);
                    return;
                }
            }
            const qint64 ms = round(r);
            if (ms < 0) {
                std::printf("%-34s round %d did not recover\n", name, r + 1);
                m_client.reset();
                continue;
            }
            times << ms;
        }
        if (times.isEmpty())
            return;
        std::sort(times.begin(), times.end());
        std::printf("%-34s %8lld %8lld %8lld %4lld\n", name, static_cast<long long>(times.first()),
                    static_cast<long long>(times.at(times.size() / 2)), static_cast<long long>(times.last()),
                    static_cast<long long>(times.size()));
        std::fflush(stdout);
    }

    bool startClient()
    {
        ClientFixture::clearSettings();
        ClientFixture::storeAddress(m_server.domain(), m_server.folder());
        m_server.setState(rooms(0));
        m_client = std::make_unique<ClientFixture>();
        m_client->start();
        return m_client->logIn(QStringLiteral("demo"), QStringLiteral("demo123"), true)
            && waitForElement(QStringLiteral("checkJS")) && shows(0, 15000) >= 0;
    }

    QString evaluate(const QString &source, int limitMs = 5000)
    {
        return ::evaluate(m_client->wb1().page(), source, limitMs);
    }

    bool has(const QString &id)
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
        return evaluate(QStringLiteral("!!document.getElementById(%1[0])").arg(json)) == QLatin1String("true");
    }

    bool waitForElement(const QString &id, int limitMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!has(id)) {
            if (clock.elapsed() >= limitMs)
                return false;
            pause(20);
        }
        return true;
    }

    // A room list with one room whose id tells the rounds apart.
    static QJsonObject rooms(int marker)
    {
        return QJsonObject{{"rooms", QJsonArray{QJsonObject{
                               {"id", QString::number(9000 + marker)}, {"created", "2026-12-20 10:11:12"},
                               {"ip", "1.2.3.4"}, {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                               {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{"1001"}}}}}};
    }

    // Ms until the room list shows the marker and no outage notice; -1 after the limit.
    qint64 shows(int marker, int limitMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        const QString probe = QStringLiteral(
            "(function(){var o=document.getElementById('online');"
            "return !!o && o.textContent.indexOf('%1') >= 0 && !document.getElementById('quvaConnection');})()")
                                  .arg(9000 + marker);
        while (clock.elapsed() < limitMs) {
            // A page whose renderer is being replaced may never answer: ask again.
            if (evaluate(probe, 1000) == QLatin1String("true"))
                return clock.elapsed();
            pause(20);
        }
        return -1;
    }

    void setFaults(const QString &kind)
    {
        m_server.setFault(RoomList, kind);
        m_server.setFault(VisitorList, kind);
    }

    qint64 rendererKilled(int r)
    {
        m_server.setState(rooms(r + 1));
        if (shows(r + 1) < 0)
            return -1;
        m_server.setState(rooms(r + 100));
        randomPhase();
        const qint64 pid = m_client->wb1().page()->renderProcessPid();
        if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
            return -1;
        return shows(r + 100);
    }

    qint64 hungReply(int r)
    {
        randomPhase();
        m_server.setFault(RoomList, QStringLiteral("hang"));
        pause(12000);
        m_server.setState(rooms(r + 200));
        m_server.setFault(RoomList, QStringLiteral("none"));
        return shows(r + 200);
    }

    qint64 unreachable(int r)
    {
        randomPhase();
        setFaults(QStringLiteral("reset"));
        pause(8000);
        m_server.setState(rooms(r + 300));
        setFaults(QStringLiteral("none"));
        return shows(r + 300);
    }

    // The server's process ends and a new one listens on the same port.
    qint64 stopped(int r)
    {
        randomPhase();
        m_server.stop();
        pause(8000);
        if (!m_server.startOnSamePort(m_serverArgs))
            return failed("the server did not start again on its port");
        m_server.setState(rooms(r + 700));
        return shows(r + 700);
    }

    qint64 resumed(int r)
    {
        randomPhase();
        // Long enough for the cycles to have backed off.
        setFaults(QStringLiteral("reset"));
        pause(8000);
        m_server.setState(rooms(r + 400));
        setFaults(QStringLiteral("none"));
        evaluate(QStringLiteral(
            "Date.now = (function (now) { return function () { return now() + 3600000; }; })(Date.now); 1"));
        return shows(r + 400);
    }

    // The server was away while the machine slept or the network was gone;
    // the clock runs from the word that it is back.
    qint64 woken(int marker, const FakeWakeServices::Call &away, const FakeWakeServices::Call &back)
    {
        randomPhase();
        setFaults(QStringLiteral("reset"));
        if (!m_wakeServices.call(away))
            return failed("the fake services did not answer");
        pause(8000);
        m_server.setState(rooms(marker));
        setFaults(QStringLiteral("none"));
        QElapsedTimer clock;
        clock.start();
        if (!m_wakeServices.call(back))
            return failed("the fake services did not answer");
        const qint64 shown = shows(marker);
        return shown < 0 ? -1 : clock.elapsed();
    }

    qint64 sessionLost(int)
    {
        // A steady state: the console has polled a few times since its login.
        const int polled = pollCount();
        QElapsedTimer steady;
        steady.start();
        while (pollCount() < polled + 3) {
            if (steady.elapsed() > 30000)
                return failed("the console did not poll after its login");
            pause(200);
        }
        randomPhase();
        const int before = m_client->dialogs.boxes.size();
        QElapsedTimer clock;
        clock.start();
        m_server.endSessions();
        if (!waitUntil([&] { return m_client->dialogs.boxes.size() > before; }, 20000))
            return failed(qPrintable(QStringLiteral("no message; showing ") + m_client->wb1().currentAddress()));
        const qint64 told = clock.elapsed();
        if (!has(QStringLiteral("admin")))
            return failed("no login page");
        // Logged in again (the form is filled) for the next round.
        evaluate(QStringLiteral("document.getElementById('passcode').click()"));
        if (!waitForElement(QStringLiteral("checkJS")))
            return failed("no console after the login");
        return told;
    }

    // A pause of 0 to 3 s, so that the fault that follows begins anywhere in the cycle.
    void randomPhase() { pause(int(m_random.bounded(PollPeriodMs))); }

    int pollCount()
    {
        const DemoServer::RequestCount count = m_server.countRequests(RoomList);
        return count.withSession;
    }

    static qint64 failed(const char *why)
    {
        std::printf("    (%s)\n", why);
        return -1;
    }

    bool wanted(const char *name) const { return m_only.isEmpty() || m_only == QLatin1String(name); }

    int m_rounds;
    QString m_only;
    quint32 m_seed;
    QRandomGenerator m_random;
    QTemporaryDir m_store;
    QStringList m_serverArgs;
    DemoServer m_server;
    FakeWakeServices m_wakeServices;
    std::unique_ptr<ClientFixture> m_client;
};

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    pointUserFoldersAt(home.path());
    // No session bus: the keyring's call must not autolaunch one that outlives the bench.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QCoreApplication::arguments().mid(1);
    quint32 seed = QRandomGenerator::system()->generate();
    if (const qsizetype at = args.indexOf(QStringLiteral("--seed")); at >= 0) {
        seed = args.value(at + 1).toUInt();
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    const int rounds = !args.isEmpty() ? std::max(1, args.first().toInt()) : 20;
    // A second argument runs one case: renderer, hang, unreachable, stopped, resume, sleep,
    // network or session.
    RecoveryBench bench(rounds, args.value(1), seed);
    return bench.run() ? 0 : 1;
}
