// Start-up cost of the client beside its baseline, a bare browser view
// (bare_view: one QWebEngineView, one persistent profile) opening the same
// login page: time from launch until the login page has been requested and
// loaded, and the memory the program and its engine processes hold once it
// has settled (PSS and private memory from /proc/*/smaps_rollup; resident
// sizes would count the shared engine libraries once per process). The two
// run in turns, so that a busy machine weighs on both alike. Prints figures;
// it is not a test.
//
//   startup_bench [rounds]       (default 5; each round starts both programs once)

#include "demoserver.h"
#include "processtree.h"

#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

struct Figures { QList<double> startupMs, pss, privateMemory; };

// One start of `program`: ms to the login page, then the settled tree's memory.
bool measure(DemoServer &server, const QString &program, const QStringList &arguments, Figures &figures)
{
    server.clearRequests();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
    // No session bus: nothing may be started on demand beside the measured tree.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // Loaded once the login page's style sheet has been asked for.
    bool loaded = false;
    while (!loaded && clock.elapsed() < 30000) {
        for (const QJsonValue &r : server.requests())
            loaded |= r.toObject().value(QStringLiteral("page")).toString() == QLatin1String("css/quva.css");
        if (!loaded)
            QThread::msleep(5);
    }
    if (loaded) {
        figures.startupMs << double(clock.elapsed());
        QThread::msleep(1500);
        const ProcessTree::Usage tree = ProcessTree::treeUsage(process.processId()).value(QString());
        figures.pss << tree.pssMiB;
        figures.privateMemory << tree.privateMiB;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return loaded;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toUtf8());
    }
    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "demo server did not start\n");
        return 1;
    }
    // No remembered password: the client stays on the login page, as the bare view does.
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());

    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("start-up, %d rounds; baseline: bare view (one QWebEngineView) on the same login page; "
                "the two take turns, the first alternating\n", rounds);
    std::fflush(stdout);
    Figures client, bare;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                if (!measure(server, QStringLiteral(QUVA_CLIENT), {}, client))
                    std::fprintf(stderr, "round %d: the client did not load the login page\n", round + 1);
            } else if (!measure(server, QStringLiteral(QUVA_BARE_VIEW), {server.baseUrl()}, bare)) {
                std::fprintf(stderr, "round %d: the bare view did not load the login page\n", round + 1);
            }
        }
    }

    auto ratio = [](const QList<double> &a, const QList<double> &b) {
        return a.isEmpty() || b.isEmpty() || ProcessTree::median(b) == 0
            ? QStringLiteral("-")
            : QString::number(ProcessTree::median(a) / ProcessTree::median(b), 'f', 2);
    };
    std::printf("\n%-40s %-24s %-24s %s\n", "median (min..max)", "client", "bare view", "ratio");
    const struct { const char *what; QList<double> Figures::*values; int decimals; } rows[] = {
        {"start-up to login page loaded (ms)", &Figures::startupMs, 0},
        {"memory after start-up, PSS (MiB)", &Figures::pss, 1},
        {"memory after start-up, private (MiB)", &Figures::privateMemory, 1},
    };
    for (const auto &row : rows)
        std::printf("%-40s %-24s %-24s %s\n", row.what, qPrintable(ProcessTree::spread(client.*row.values, row.decimals)),
                    qPrintable(ProcessTree::spread(bare.*row.values, row.decimals)),
                    qPrintable(ratio(client.*row.values, bare.*row.values)));
    return client.startupMs.isEmpty() || bare.startupMs.isEmpty() ? 1 : 0;
}
