/*
 * Serves the demo system on 127.0.0.1. Requests under "/_control/" go to the control interface,
 * those below the system folder become a PageRequest, and the rest get a 404. A page request is
 * logged, then offered to the fault set for its page, and only then served: public pages first,
 * the others only with a logged-in session. Handlers run on pool threads and share the state,
 * sessions, log and faults, which the control interface changes too. bind() has to succeed before
 * run(), which blocks until stop() is called from elsewhere.
 */
#include "demohttpserver.h"
#include "demolog.h"
#include "httptext.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>

// Warnings and above are shown by default; the debug lines for requests and logins appear only
// when the category is enabled.
Q_LOGGING_CATEGORY(lcDemo, "quva.demo", QtWarningMsg)

using HttpText::fromUtf8;
using HttpText::utf8;

namespace {

// Parameters for the request log and the diagnostics; a password never shows.
QJsonObject paramsJson(const QMap<QString, QString> &params)
{
    QJsonObject json;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Matches any name that contains the word, so the login form's "userpassword" is hidden as
        // well.
        const bool secret = it.key().contains(QLatin1String("password"), Qt::CaseInsensitive);
        json.insert(it.key(), secret ? QStringLiteral("(hidden)") : it.value());
    }
    return json;
}

// The request target as sent, except for the value of a password parameter.
QString loggedTarget(const std::string &target)
{
    // The first group keeps the separator, the name and the equals sign, and only the value is
    // replaced: "?id=4&userPassword=abc&x=1" becomes "?id=4&userPassword=(hidden)&x=1".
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
    // On Windows SO_REUSEADDR itself would let a second server bind a taken port, so the exclusive
    // option is needed there.
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&yes), sizeof(yes));
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
}

// Only the start of the header is compared, because a charset may follow the type after a
// semicolon.
bool isFormPost(const httplib::Request &req)
{
    return req.method == "POST"
        && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

} // namespace

// The control interface keeps references to the sessions, log and faults, so these members are
// declared before it and destroyed after it. The state belongs to the caller and must outlive the
// server.
DemoHttpServer::DemoHttpServer(const ServerOptions &options, DemoState &state)
    : m_options(options), m_state(state),
      m_control(state, m_sessions, m_log, m_faults, options.agent.login, QLatin1String(sessionCookie))
{
    // Times in the request log, and those given to the state for invitations and entered rooms,
    // count in milliseconds from here, not from the epoch.
    m_clock.start();
    // Both methods share one entry point; serve() does the routing itself, since page names are
    // matched without regard to case.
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
    // Cleared so that an error left over from an earlier call is not reported as the reason for a
    // failed bind.
    errno = 0;
    if (port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port > 0)
        return m_port;
    // Copied at once, because later calls may overwrite errno. It can still be 0 after a failure,
    // for instance on Windows, where socket errors are reported elsewhere; the general text covers
    // that case.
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
    // Raised before the server is told to stop. It is atomic because stop() and the request
    // handlers run on different threads.
    m_stopping = true;
    m_server.stop();
}

void DemoHttpServer::serve(const httplib::Request &req, httplib::Response &res)
{
    const QString path = fromUtf8(req.path);
    // Handled ahead of the folder test, the log and the faults, so a test can still clear a fault
    // or read the log whatever it has set for the pages. With the interface switched off the
    // answer is the same 404 as for any unknown path.
    if (path.startsWith(QLatin1String("/_control/"))) {
        if (m_options.control)
            m_control.serve(req, res);
        else
            sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return;
    }
    if (!path.startsWith(m_options.folder, Qt::CaseInsensitive)) {
        sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return;
    }

    const QString sessionId = HttpText::cookieValue(req.get_header_value("Cookie"), QLatin1String(sessionCookie));
    // Holds a reference to the request, so it must not be kept beyond this call. With the default
    // folder, "/quvaserver/QuvaSysPage/QuvaRoomList.asp" gives the page
    // "quvasyspage/quvaroomlist.asp", the form in which pages and faults are looked up.
    const PageRequest request{req, path.mid(m_options.folder.size()).toLower(),
                              HttpText::parseQuery(HttpText::queryOf(req.target)), sessionId,
                              sessionId.isEmpty() ? QString() : m_sessions.agentOf(sessionId)};
    // Logged before the fault is applied, so that requests which never reach their page are on
    // record too.
    logRequest(request);
    qCDebug(lcDemo).noquote() << fromUtf8(req.method) << path << QJsonDocument(paramsJson(request.params)).toJson(QJsonDocument::Compact)
                              << "agent" << request.agent;

    // True ends the request here: the page is not served, and whatever it would have changed in
    // the state stays as it was.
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
    // A login thus shows its "admin" field in the log while "userpassword" reads "(hidden)". A
    // POST of another type, or one without fields, gets no "form" member.
    if (isFormPost(request.http)) {
        const QMap<QString, QString> form = HttpText::parseQuery(request.http.body);
        if (!form.isEmpty())
            entry.insert("form", paramsJson(form));
    }
    m_log.append(entry);
}

void DemoHttpServer::servePage(const PageRequest &request, httplib::Response &res)
{
    // Public pages must come first: if the session were tested before them, Login.asp would
    // redirect to itself without end.
    if (servePublic(request, res))
        return;
    // Covers a request without a cookie as well as one whose session has ended.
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
    // The bare folder has an empty page name and leads to the login page too, even when the agent
    // is already logged in.
    if (request.page.isEmpty() || request.page == QLatin1String("default.asp")
        || request.page == QLatin1String("index.asp")) {
        redirect(res, QStringLiteral("Login.asp"));
        return true;
    }
    if (request.page == QLatin1String("css/quva.css")) {
        res.set_content(DemoPages::styleSheet().toStdString(), "text/css; charset=utf-8");
        return true;
    }
    // The name is passed on with its "images/" prefix. An unknown picture still counts as handled,
    // so it gets a 404 and not a redirect to the login page.
    if (request.page.startsWith(QLatin1String("images/"))) {
        if (const auto picture = DemoPages::picture(request.page))
            res.set_content(picture->bytes.toStdString(), picture->contentType);
        else
            sendHtml(res, DemoPages::errorPage(404, QStringLiteral("Not Found")), 404);
        return true;
    }
    return false;
}

void DemoHttpServer::serveLogin(const PageRequest &request, httplib::Response &res)
{
    // Every method but POST just gets the form; the login itself is a POST back to the same page.
    if (request.http.method != "POST") {
        sendHtml(res, DemoPages::loginPage(false, m_options.autoLogin));
        return;
    }
    const QMap<QString, QString> form = HttpText::parseQuery(request.http.body);
    // Both comparisons are exact, including case, and a missing field reads as an empty string.
    const bool accepted = form.value(QStringLiteral("admin")) == m_options.agent.login
        && form.value(QStringLiteral("userpassword")) == m_options.password;
    qCDebug(lcDemo) << "login of" << form.value(QStringLiteral("admin")) << (accepted ? "accepted" : "refused");
    if (!accepted) {
        sendHtml(res, DemoPages::loginPage(true));
        return;
    }
    const QString sessionId = m_sessions.create(m_options.agent.login);
    // The path limits the cookie to the system folder, HttpOnly keeps it from page scripts, and
    // without an expiry it lasts as long as the browser's session.
    res.set_header("Set-Cookie",
                   utf8(QStringLiteral("%1=%2; Path=%3; HttpOnly")
                            .arg(QLatin1String(sessionCookie), sessionId, m_options.folder)));
    redirect(res, QStringLiteral("QuvaMain.asp"));
}

void DemoHttpServer::serveAgentPage(const PageRequest &request, httplib::Response &res)
{
    using Handler = void (DemoHttpServer::*)(const PageRequest &, httplib::Response &);
    // Keys must be in lower case, like request.page, or they are never found. All pages listed
    // here lie behind the session test in servePage(), so one that should be open to everybody
    // belongs in servePublic().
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
    // toInt() gives 0 for a missing or malformed "sta" as well; the flag keeps that from being
    // taken for a real state 0.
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
    // The mere presence of "name", even an empty one, decides: "?roomid=7&name=Ann" takes one
    // agent out of the room, while "?roomid=7" closes the whole room.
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
    // Accepts exactly one character from 0 to 3, so "", "4" and "12" are refused. The length is
    // tested first because an empty string has no first character. The value stays text, as
    // inviteVisitor() is given it that way.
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
    // The agent entering is the one named in the query, not the one the session belongs to.
    const QString agent = request.params.value(QStringLiteral("kfid"));
    // The demo traffic may end the chat at any moment, so look again after entering.
    const std::optional<Room> room = m_state.enterRoom(roomId, agent, elapsedMs()) ? m_state.room(roomId) : std::nullopt;
    // A refused entry and a chat that ended right after it both leave this empty and get the same
    // missing-room page.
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
    // Percent-encoding keeps the header pure ASCII: a "ü" in the name is sent as "%C3%BC".
    res.set_header("Content-Disposition",
                   "attachment; filename=\"attachment.txt\"; filename*=UTF-8''"
                       + QUrl::toPercentEncoding(DemoPages::attachmentName()).toStdString());
}

void DemoHttpServer::serveLogout(const PageRequest &request, httplib::Response &res)
{
    // The session ends on the server first, so the old id is of no use even if the browser keeps
    // it. The cookie below must carry the same name and path as the one set at login; otherwise
    // the browser would treat it as a different cookie and not remove the old one.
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

void DemoHttpServer::redirect(httplib::Response &res, const QString &page) const
{
    // The page is named relative to the system folder, so "Login.asp" becomes
    // "/Quvaserver/Login.asp" with the default folder. The leading slash makes it work from pages
    // in a subfolder too.
    const QString location = m_options.folder + page;
    res.status = 302;
    res.set_header("Location", utf8(location));
    // A link for clients that do not follow the redirect. Both places for %1 are filled by the one
    // arg() call, and the text is escaped because the folder is a configurable option.
    res.set_content(utf8(QStringLiteral("<html><body><a href=\"%1\">%1</a></body></html>").arg(location.toHtmlEscaped())),
                    "text/html; charset=utf-8");
}

void DemoHttpServer::sendHtml(httplib::Response &res, const QString &html, int status)
{
    res.status = status;
    res.set_content(utf8(html), "text/html; charset=utf-8");
}

// Used for the lists and the short replies that a client reads as data; the status tells success
// from failure, the text only gives the reason.
void DemoHttpServer::sendText(httplib::Response &res, const QString &text, int status)
{
    res.status = status;
    res.set_content(utf8(text), "text/plain; charset=utf-8");
}
