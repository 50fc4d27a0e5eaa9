#include "demohttpserver.h"
#include "connectionreset.h"
#include "demolog.h"
#include "httptext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <thread>

Q_LOGGING_CATEGORY(lcDemo, "quva.demo", QtWarningMsg)

using HttpText::fromUtf8;
using HttpText::utf8;

namespace {

// Parameters for the request log and the diagnostics; a password never shows.
QJsonObject paramsJson(const QMap<QString, QString> &params)
{
    QJsonObject json;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const bool secret = it.key().contains(QLatin1String("password"), Qt::CaseInsensitive);
        json.insert(it.key(), secret ? QStringLiteral("(hidden)") : it.value());
    }
    return json;
}

// The request target as sent, except for the value of a password parameter.
QString loggedTarget(const std::string &target)
{
    static const QRegularExpression password(QStringLiteral("([?&][^=&#]*password[^=&#]*=)[^&#]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    return fromUtf8(target).replace(password, QStringLiteral("\\1(hidden)"));
}

// cpp-httplib's own options add SO_REUSEPORT, with which a second server on a
// taken port starts as well and the kernel splits the connections between the
// two. A taken port must refuse the bind; SO_REUSEADDR still lets a server
// restart on its port at once while old connections wait out TIME_WAIT.
void exclusivePortOptions(socket_t sock)
{
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&yes), sizeof(yes));
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
}

bool isFormPost(const httplib::Request &req)
{
    return req.method == "POST"
        && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

} // namespace

DemoHttpServer::DemoHttpServer(const ServerOptions &options, DemoState &state)
    : m_options(options), m_state(state)
{
    m_clock.start();
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.set_socket_options(exclusivePortOptions);
    // Control answers are small; a page's own limit would only hide test mistakes.
    m_server.set_payload_max_length(4 * 1024 * 1024);
    // Small answers on kept-alive connections would otherwise wait for delayed ACKs.
    m_server.set_tcp_nodelay(true);
    // Each kept-alive connection holds a worker until it goes idle for seconds;
    // a browser keeps several open and a test adds its own, so have plenty.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
}

int DemoHttpServer::bind(int port)
{
    errno = 0;
    if (port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port > 0)
        return m_port;
    const int error = errno;
    if (error == EADDRINUSE)
        m_bindError = QStringLiteral("the port is already in use");
    else if (error != 0)
        m_bindError = QString::fromLocal8Bit(std::strerror(error));
    else
        m_bindError = QStringLiteral("the address cannot be bound");
    return -1;
}

bool DemoHttpServer::run()
{
    return m_server.listen_after_bind();
}

void DemoHttpServer::stop()
{
    m_stopping = true;
    m_server.stop();
}

void DemoHttpServer::serve(const httplib::Request &req, httplib::Response &res)
{
    const QString path = fromUtf8(req.path);
    if (path.startsWith(QLatin1String("/_control/"))) {
        if (m_options.control)
            serveControl(req, res);
        else
            sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return;
    }
    if (!path.startsWith(m_options.folder, Qt::CaseInsensitive)) {
        sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return;
    }

    const QString sessionId = HttpText::cookieValue(req.get_header_value("Cookie"), QLatin1String(sessionCookie));
    const PageRequest request{req, path.mid(m_options.folder.size()).toLower(),
                              HttpText::parseQuery(HttpText::queryOf(req.target)), sessionId,
                              sessionId.isEmpty() ? QString() : m_sessions.agentOf(sessionId)};
    logRequest(request);
    qCDebug(lcDemo).noquote() << fromUtf8(req.method) << path << QJsonDocument(paramsJson(request.params)).toJson(QJsonDocument::Compact)
                              << "agent" << request.agent;

    if (applyFault(m_faults.forPage(request.page), request, res))
        return;
    servePage(request, res);
}

void DemoHttpServer::logRequest(const PageRequest &request)
{
    QJsonObject entry{{"time_ms", double(elapsedMs())},
                      {"method", fromUtf8(request.http.method)},
                      {"path", loggedTarget(request.http.target)},
                      {"page", request.page},
                      {"params", paramsJson(request.params)},
                      {"session", request.sessionId},
                      {"agent", request.agent}};
    if (isFormPost(request.http)) {
        const QMap<QString, QString> form = HttpText::parseQuery(request.http.body);
        if (!form.isEmpty())
            entry.insert("form", paramsJson(form));
    }
    m_log.append(entry);
}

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

void DemoHttpServer::servePage(const PageRequest &request, httplib::Response &res)
{
    if (servePublic(request, res))
        return;
    if (request.agent.isEmpty()) {
        redirect(res, QStringLiteral("Login.asp"));
        return;
    }
    serveAgentPage(request, res);
}

// The login page and what it shows may be seen without a session.
bool DemoHttpServer::servePublic(const PageRequest &request, httplib::Response &res)
{
    if (request.page == QLatin1String("login.asp")) {
        serveLogin(request, res);
        return true;
    }
    if (request.page.isEmpty() || request.page == QLatin1String("default.asp")
        || request.page == QLatin1String("index.asp")) {
        redirect(res, QStringLiteral("Login.asp"));
        return true;
    }
    if (request.page == QLatin1String("css/quva.css")) {
        res.set_content(utf8(DemoPages::styleSheet()), "text/css; charset=utf-8");
        return true;
    }
    if (request.page.startsWith(QLatin1String("images/"))) {
        if (const auto icon = DemoPages::bitmap(request.page))
            res.set_content(icon->toStdString(), "image/png");
        else if (const auto picture = DemoPages::image(request.page))
            res.set_content(picture->toStdString(), "image/svg+xml");
        else
            sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return true;
    }
    return false;
}

void DemoHttpServer::serveLogin(const PageRequest &request, httplib::Response &res)
{
    if (request.http.method != "POST") {
        sendHtml(res, DemoPages::loginPage(false, m_options.autoLogin));
        return;
    }
    const QMap<QString, QString> form = HttpText::parseQuery(request.http.body);
    const bool accepted = form.value(QStringLiteral("admin")) == m_options.agent.login
        && form.value(QStringLiteral("userpassword")) == m_options.password;
    qCDebug(lcDemo) << "login of" << form.value(QStringLiteral("admin")) << (accepted ? "accepted" : "refused");
    if (!accepted) {
        sendHtml(res, DemoPages::loginPage(true));
        return;
    }
    const QString sessionId = m_sessions.create(m_options.agent.login);
    res.set_header("Set-Cookie",
                   utf8(QStringLiteral("%1=%2; Path=%3; HttpOnly")
                            .arg(QLatin1String(sessionCookie), sessionId, m_options.folder)));
    redirect(res, QStringLiteral("QuvaMain.asp"));
}

void DemoHttpServer::serveAgentPage(const PageRequest &request, httplib::Response &res)
{
    using Handler = void (DemoHttpServer::*)(const PageRequest &, httplib::Response &);
    static const QHash<QString, Handler> handlers{
        {"quvamain.asp", &DemoHttpServer::serveMainPage},
        {"quvasyspage/quvaroomlist.asp", &DemoHttpServer::serveRoomList},
        {"quvasyspage/quvainvitation.asp", &DemoHttpServer::serveVisitorList},
        {"quvasyspage/quvasetserveroffonline.asp", &DemoHttpServer::serveAgentState},
        {"quvasyspage/quvaclosekf.asp", &DemoHttpServer::serveCloseRoom},
        {"quvasyspage/quvasetgueststate.asp", &DemoHttpServer::serveInvitation},
        {"quvaserver.asp", &DemoHttpServer::serveChatRoom},
        {"quvasyspage/quvaattachment.asp", &DemoHttpServer::serveAttachment},
        {"quvasyspage/quvalogout.asp", &DemoHttpServer::serveLogout},
        {"quvasyspage/quvasetting.asp", &DemoHttpServer::serveSettings},
        {"quvasyspage/quvarecord.asp", &DemoHttpServer::serveRecord},
        {"quvasyspage/quvaipinfo.asp", &DemoHttpServer::serveIpInfo},
    };
    const Handler handler = handlers.value(request.page);
    if (handler)
        (this->*handler)(request, res);
    else
        sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
}

void DemoHttpServer::serveMainPage(const PageRequest &, httplib::Response &res)
{
    sendHtml(res, DemoPages::mainPage(m_options.agent));
}

void DemoHttpServer::serveRoomList(const PageRequest &, httplib::Response &res)
{
    sendText(res, m_state.roomListAnswer());
}

void DemoHttpServer::serveVisitorList(const PageRequest &, httplib::Response &res)
{
    sendText(res, m_state.visitorListAnswer());
}

void DemoHttpServer::serveAgentState(const PageRequest &request, httplib::Response &res)
{
    bool isNumber = false;
    const int state = request.params.value(QStringLiteral("sta")).toInt(&isNumber);
    if (isNumber && m_state.setAgentState(state))
        sendText(res, QStringLiteral("OK"));
    else
        sendText(res, QStringLiteral("unknown agent state"), 400);
}

void DemoHttpServer::serveCloseRoom(const PageRequest &request, httplib::Response &res)
{
    const QString roomId = request.params.value(QStringLiteral("roomid"));
    const bool done = request.params.contains(QStringLiteral("name"))
        ? m_state.removeAgentFromRoom(roomId, request.params.value(QStringLiteral("name")))
        : m_state.closeRoom(roomId);
    if (done)
        sendText(res, QStringLiteral("OK"));
    else
        sendText(res, QStringLiteral("no such room or agent"), 404);
}

void DemoHttpServer::serveInvitation(const PageRequest &request, httplib::Response &res)
{
    const QString state = request.params.value(QStringLiteral("sta"));
    if (state.size() != 1 || state[0] < u'0' || state[0] > u'3')
        sendText(res, QStringLiteral("unknown invitation state"), 400);
    else if (m_state.inviteVisitor(request.params.value(QStringLiteral("ip")), state,
                                   request.params.value(QStringLiteral("info")), elapsedMs()))
        sendText(res, QStringLiteral("OK"));
    else
        sendText(res, QStringLiteral("no such visitor"), 404);
}

// Opening the chat room is what takes it for the agent.
void DemoHttpServer::serveChatRoom(const PageRequest &request, httplib::Response &res)
{
    const QString roomId = request.params.value(QStringLiteral("roomid"));
    const QString agent = request.params.value(QStringLiteral("kfid"));
    // The demo traffic may end the chat at any moment, so look again after entering.
    const std::optional<Room> room = m_state.enterRoom(roomId, agent, elapsedMs()) ? m_state.room(roomId) : std::nullopt;
    if (room)
        sendHtml(res, DemoPages::chatRoomPage(*room, agent));
    else
        sendHtml(res, DemoPages::missingRoomPage(roomId), 404);
}

void DemoHttpServer::serveAttachment(const PageRequest &request, httplib::Response &res)
{
    const std::optional<Room> room = m_state.room(request.params.value(QStringLiteral("roomid")));
    if (!room) {
        sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return;
    }
    // A download, not a page: the browser asks where to save it, under the
    // customer's file name (RFC 6266, UTF-8 with a plain fallback).
    res.set_content(utf8(DemoPages::attachmentText(*room)), "text/plain; charset=utf-8");
    res.set_header("Content-Disposition",
                   "attachment; filename=\"attachment.txt\"; filename*=UTF-8''"
                       + QUrl::toPercentEncoding(DemoPages::attachmentName()).toStdString());
}

void DemoHttpServer::serveLogout(const PageRequest &request, httplib::Response &res)
{
    m_sessions.end(request.sessionId);
    res.set_header("Set-Cookie", utf8(QStringLiteral("%1=; Path=%2; HttpOnly; Max-Age=0")
                                          .arg(QLatin1String(sessionCookie), m_options.folder)));
    sendHtml(res, DemoPages::logoutPage());
}

void DemoHttpServer::serveSettings(const PageRequest &, httplib::Response &res)
{
    sendHtml(res, DemoPages::settingsPage(m_options.agent));
}

void DemoHttpServer::serveRecord(const PageRequest &, httplib::Response &res)
{
    sendHtml(res, DemoPages::recordPage(m_state.visitors()));
}

void DemoHttpServer::serveIpInfo(const PageRequest &request, httplib::Response &res)
{
    const QString ip = request.params.value(QStringLiteral("ip"));
    sendText(res, DemoPages::ipInfoText(ip, m_state.visitor(ip)));
}

void DemoHttpServer::serveControl(const httplib::Request &req, httplib::Response &res)
{
    using Handler = void (DemoHttpServer::*)(const httplib::Request &, httplib::Response &);
    static const QHash<QString, Handler> handlers{
        {"GET /_control/state", &DemoHttpServer::controlGetState},
        {"POST /_control/state", &DemoHttpServer::controlSetState},
        {"POST /_control/raw", &DemoHttpServer::controlSetRaw},
        {"GET /_control/requests", &DemoHttpServer::controlGetRequests},
        {"POST /_control/requests/clear", &DemoHttpServer::controlClearRequests},
        {"GET /_control/agent", &DemoHttpServer::controlGetAgent},
        {"POST /_control/session", &DemoHttpServer::controlNewSession},
        {"POST /_control/fault", &DemoHttpServer::controlSetFault},
        {"POST /_control/session/end", &DemoHttpServer::controlEndSessions},
    };
    const Handler handler = handlers.value(fromUtf8(req.method + ' ' + req.path));
    if (handler)
        (this->*handler)(req, res);
    else
        sendJson(res, QJsonObject{{"error", QStringLiteral("unknown control request")}}, 404);
}

// The body as a JSON object, or a 400 answer and nothing.
std::optional<QJsonObject> DemoHttpServer::jsonBody(const httplib::Request &req, httplib::Response &res)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (!document.isObject()) {
        const QString reason = error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                      : error.errorString();
        sendJson(res, QJsonObject{{"error", QStringLiteral("body is not a JSON object: ") + reason}}, 400);
        return std::nullopt;
    }
    return document.object();
}

void DemoHttpServer::controlGetState(const httplib::Request &, httplib::Response &res)
{
    sendJson(res, m_state.stateJson());
}

void DemoHttpServer::controlSetState(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<QJsonObject> json = jsonBody(req, res);
    if (!json)
        return;
    const QString error = m_state.applyStateJson(*json);
    if (error.isEmpty())
        sendJson(res, QJsonObject{{"ok", true}});
    else
        sendJson(res, QJsonObject{{"error", error}}, 400);
}

void DemoHttpServer::controlSetRaw(const httplib::Request &req, httplib::Response &res)
{
    const QString page = HttpText::parseQuery(HttpText::queryOf(req.target)).value(QStringLiteral("page")).toLower();
    if (page != QLatin1String("roomlist") && page != QLatin1String("invitation")) {
        sendJson(res, QJsonObject{{"error", QStringLiteral("page must be roomlist or invitation")}}, 400);
        return;
    }
    m_state.setRawAnswer(page == QLatin1String("roomlist") ? DemoState::ListPage::Rooms : DemoState::ListPage::Visitors,
                         fromUtf8(req.body));
    sendJson(res, QJsonObject{{"ok", true}});
}

void DemoHttpServer::controlGetRequests(const httplib::Request &, httplib::Response &res)
{
    sendJson(res, m_log.entries());
}

void DemoHttpServer::controlClearRequests(const httplib::Request &, httplib::Response &res)
{
    m_log.clear();
    sendJson(res, QJsonObject{{"ok", true}});
}

void DemoHttpServer::controlGetAgent(const httplib::Request &, httplib::Response &res)
{
    const std::optional<int> state = m_state.agentState();
    const int sessions = m_sessions.count();
    sendJson(res, QJsonObject{{"state", state ? QJsonValue(*state) : QJsonValue(QJsonValue::Null)},
                              {"loggedIn", sessions > 0},
                              {"sessions", sessions}});
}

void DemoHttpServer::controlNewSession(const httplib::Request &, httplib::Response &res)
{
    const QString value = m_sessions.create(m_options.agent.login);
    const QString name = QLatin1String(sessionCookie);
    sendJson(res, QJsonObject{{"cookie", name + u'=' + value}, {"name", name}, {"value", value}});
}

void DemoHttpServer::controlSetFault(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<QJsonObject> json = jsonBody(req, res);
    if (!json)
        return;
    const auto kind = Fault::kindFromName(json->value("kind").toString());
    const QString page = json->value("page").toString().toLower();
    if (!kind || page.isEmpty()) {
        sendJson(res, QJsonObject{{"error", QStringLiteral("need \"page\" and a known \"kind\"")}}, 400);
        return;
    }
    const int defaultDelay = *kind == Fault::Kind::Slow ? 2000 : *kind == Fault::Kind::Hang ? 60000 : 0;
    const QString cutBefore = json->value("before").toString();
    if (*kind == Fault::Kind::Cut && cutBefore.isEmpty()) {
        sendJson(res, QJsonObject{{"error", QStringLiteral("\"cut\" needs the text to cut \"before\"")}}, 400);
        return;
    }
    m_faults.set(page, Fault{*kind, json->value("delay_ms").toInt(defaultDelay), cutBefore});
    sendJson(res, QJsonObject{{"ok", true}});
}

// Every agent's session ends, as when the server restarts or sessions expire:
// the next page request of a browser is answered with the login page.
void DemoHttpServer::controlEndSessions(const httplib::Request &, httplib::Response &res)
{
    const int ended = m_sessions.count();
    m_sessions.endAll();
    sendJson(res, QJsonObject{{"ok", true}, {"ended", ended}});
}

void DemoHttpServer::redirect(httplib::Response &res, const QString &page) const
{
    const QString location = m_options.folder + page;
    res.status = 302;
    res.set_header("Location", utf8(location));
    res.set_content(utf8(QStringLiteral("<html><body><a href=\"%1\">%1</a></body></html>").arg(location.toHtmlEscaped())),
                    "text/html; charset=utf-8");
}

void DemoHttpServer::sendHtml(httplib::Response &res, const QString &html, int status)
{
    res.status = status;
    res.set_content(utf8(html), "text/html; charset=utf-8");
}

void DemoHttpServer::sendText(httplib::Response &res, const QString &text, int status)
{
    res.status = status;
    res.set_content(utf8(text), "text/plain; charset=utf-8");
}

void DemoHttpServer::sendJson(httplib::Response &res, const QJsonValue &json, int status)
{
    const QJsonDocument document = json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    res.status = status;
    res.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}
