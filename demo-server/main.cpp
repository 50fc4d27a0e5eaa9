// The demo web system: the agents' server pages of the live-chat system on
// loopback, for trying the desktop client and for its tests.

#include "demohttpserver.h"
#include "demotraffic.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// The type the C and C++ standards let a signal handler write; volatile makes the event loop's
// check read it anew each time.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

// Gives "Quvaserver" as "/Quvaserver/". An empty value becomes a single "/", because the slash put
// in front also counts as the one at the end.
QString normalisedFolder(QString folder)
{
    if (!folder.startsWith(u'/'))
        folder.prepend(u'/');
    if (!folder.endsWith(u'/'))
        folder.append(u'/');
    return folder;
}

void fail(const QString &message)
{
    std::fprintf(stderr, "quva-demo-server: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quva-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo web system of the Quva live chat on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "TCP port; 0 picks a free one.", "N", "0");
    const QCommandLineOption folderOption("folder", "System folder.", "PATH", "/Quvaserver/");
    const QCommandLineOption agentOption("agent", "Agent's login name.", "NAME", "demo");
    const QCommandLineOption passwordOption("password", "Agent's password.", "PW", "demo123");
    const QCommandLineOption displayOption("agent-name", "Agent's display name.", "DISPLAYNAME",
                                           QString::fromUtf8("演示客服"));
    const QCommandLineOption demoOption("demo", "Simulate visitors and waiting customers.");
    const QCommandLineOption controlOption("control", "Offer the /_control/ interface.");
    const QCommandLineOption autoLoginOption("auto-login",
        "The login page logs in by itself once the client has filled in a remembered password.");
    const QCommandLineOption sessionsOption("sessions",
        "Keep the agents' sessions in this file, so that they outlive a restart.", "FILE");
    const QCommandLineOption verboseOption("verbose", "Print what the server does (quva.demo).");
    parser.addOptions({portOption, folderOption, agentOption, passwordOption, displayOption, demoOption,
                       controlOption, autoLoginOption, sessionsOption, verboseOption});
    // parse() only reports errors, where process() would exit by itself; this way a wrong argument
    // gives the program's own message and exit code 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        fail(parser.errorText());
        return 2;
    }
    // parse() does not act on the help option either. showHelp() prints the text and ends the
    // program.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(verboseOption))
        QLoggingCategory::setFilterRules(QStringLiteral("quva.demo.debug=true"));

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    // toInt() gives 0 on failure, which would mean "pick a free port", so portOk has to be checked
    // as well.
    if (!portOk || port < 0 || port > 65535) {
        fail(QStringLiteral("--port needs a number from 0 to 65535"));
        return 2;
    }

    ServerOptions options;
    options.folder = normalisedFolder(parser.value(folderOption));
    // Filled by position, in the order of the fields in AgentProfile: login, display name, number,
    // avatar.
    options.agent = AgentProfile{parser.value(agentOption), parser.value(displayOption), QStringLiteral("1001"),
                                 QStringLiteral("images/face/default.png")};
    options.password = parser.value(passwordOption);
    options.control = parser.isSet(controlOption);
    options.autoLogin = parser.isSet(autoLoginOption);

#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN); // a dropped connection must not end the server
#endif
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    // The traffic keeps a reference to the state and calls the server for the time, so both are
    // declared before it and outlive it.
    DemoState state;
    DemoHttpServer server(options, state);
    // Done before binding, so that an unreadable file ends the program without a port having been
    // opened.
    if (parser.isSet(sessionsOption) && !server.keepSessionsIn(parser.value(sessionsOption))) {
        fail(QStringLiteral("cannot read the sessions in %1").arg(parser.value(sessionsOption)));
        return 2;
    }
    // With port 0 the number really used is known only from this result. A negative one is a
    // failure, reported with exit code 1 to set it apart from wrong arguments.
    const int boundPort = server.bind(port);
    if (boundPort < 0) {
        fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server.bindError()));
        return 1;
    }
    std::printf("listening http://127.0.0.1:%d%s\n", boundPort, qPrintable(options.folder));
    // Output into a pipe is usually held back in a buffer; without the flush a program that waits
    // for this line to learn the port might not see it.
    std::fflush(stdout);

    std::promise<bool> served;
    std::future<bool> serverEnded = served.get_future();
    // The promise is fulfilled once run() returns, so the main thread can ask whether the server
    // has ended without blocking in join().
    std::thread serving([&] { served.set_value(server.run()); });

    // The traffic gets the server's clock instead of one of its own.
    DemoTraffic traffic(state, [&server] { return server.elapsedMs(); });
    if (parser.isSet(demoOption))
        traffic.start();

    // Signal handlers may only set a flag; the event loop looks at it.
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &app, [&] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    // A stop request is noticed within about a tenth of a second.
    stopWatch.start(100);
    // Should the server end by itself (it should not), so does the program.
    QTimer serverWatch;
    QObject::connect(&serverWatch, &QTimer::timeout, &app, [&] {
        // A wait of zero only asks for the state and does not hold up the event loop.
        if (serverEnded.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            QCoreApplication::exit(1);
    });
    serverWatch.start(500);

    const int exitCode = QCoreApplication::exec();
    // Called on both ways out of the event loop, after a signal and after the server has ended by
    // itself.
    server.stop();
    // Workers wait out idle keep-alive connections for seconds; there is
    // nothing left to save, so a stop request does not wait for them.
    if (serverEnded.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready) {
        // _Exit() runs no destructors and need not write out buffered output, hence the flush. A
        // normal return is not possible here, since destroying a thread that has not been joined
        // ends the program through std::terminate().
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    // Reached only when run() has returned, so this wait is short. It is still needed before the
    // thread object is destroyed.
    serving.join();
    return exitCode;
}
