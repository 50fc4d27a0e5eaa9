#include "connectionreset.h"
#include "demohttpserver.h"

#include <thread>

// The page faults the control interface sets, as the server plays them.

// Returns true when the fault has produced the whole outcome of the request.
bool DemoHttpServer::applyFault(const Fault &fault, const PageRequest &request, httplib::Response &res)
{
    if (fault.kind == Fault::Kind::None)
        return false;
    if (fault.kind == Fault::Kind::Hang) {
        // A server that comes unstuck answers as usual; one that gave up
        // sends nothing worth reading.
        if (hang(request, fault.delayMs))
            return false;
        res.status = 503;
        return true;
    }
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));

    switch (fault.kind) {
    case Fault::Kind::None:
    case Fault::Kind::Slow:
        return false;
    case Fault::Kind::Reset:
        if (!dropConnection(request.http.local_port, request.http.remote_port)) {
            // Without the socket: promise a body and end the connection before it.
            res.set_content_provider(
                1024, "text/html; charset=utf-8", [](size_t, size_t, httplib::DataSink &) { return false; });
        }
        return true;
    case Fault::Kind::Broken:
        servePage(request, res);
        res.body.resize(res.body.size() / 2);
        return true;
    case Fault::Kind::Cut: {
        // A page that ends at a given place, complete as far as HTTP goes.
        servePage(request, res);
        const std::size_t at = res.body.find(fault.cutBefore.toStdString());
        if (at != std::string::npos)
            res.body.resize(at);
        return true;
    }
    case Fault::Kind::Status500:
        sendHtml(res, DemoPages::errorPage(500, QStringLiteral("Internal Server Error")), 500);
        return true;
    case Fault::Kind::Status404:
        sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return true;
    case Fault::Kind::Status502:
        // What a reverse proxy in front of a server that is down answers.
        sendHtml(res, DemoPages::proxyErrorPage(502, QStringLiteral("Bad Gateway")), 502);
        return true;
    case Fault::Kind::Hang:
        return true;
    }
    return false;
}

// Holds the request without a byte of answer until the fault is cleared, the
// limit has passed or the server stops, as a server stuck on a lock would.
// True when the fault was cleared before the limit.
bool DemoHttpServer::hang(const PageRequest &request, int limitMs)
{
    QElapsedTimer held;
    held.start();
    while (!m_stopping && held.elapsed() < limitMs) {
        if (m_faults.forPage(request.page).kind != Fault::Kind::Hang)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
