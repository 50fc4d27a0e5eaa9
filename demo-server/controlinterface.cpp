/*
 * Maps each control request, by method and path, to one handler that reads or changes the state,
 * sessions, log or faults it was given by reference. These objects belong to the owner and must
 * outlive this one. Handlers that need a JSON body go through jsonBody(), which has already
 * written the 400 answer when it returns nothing, so they just return. Every handler answers with
 * JSON, errors as an object with an "error" member.
 */
#include "controlinterface.h"
#include "httptext.h"

#include <QJsonArray>
#include <QJsonDocument>

using HttpText::fromUtf8;

namespace {

// Takes an array or an object; any other value would go out as an empty object, because toObject()
// falls back to one.
void sendJson(httplib::Response &res, const QJsonValue &json, int status = 200)
{
    const QJsonDocument document = json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    res.status = status;
    res.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace

ControlInterface::ControlInterface(DemoState &state, SessionTable &sessions, RequestLog &log, FaultTable &faults,
                                   const QString &agentLogin, const QString &sessionCookie)
    : m_state(state), m_sessions(sessions), m_log(log), m_faults(faults), m_agentLogin(agentLogin),
      m_sessionCookie(sessionCookie)
{
}

void ControlInterface::serve(const httplib::Request &req, httplib::Response &res)
{
    using Handler = void (ControlInterface::*)(const httplib::Request &, httplib::Response &);
    // The key is the method, a space and the path without its query, so the right path with the
    // wrong method is unknown too and ends in the 404 below.
    static const QHash<QString, Handler> handlers{
        {"GET /_control/state", &ControlInterface::getState},
        {"POST /_control/state", &ControlInterface::setState},
        {"POST /_control/raw", &ControlInterface::setRaw},
        {"GET /_control/requests", &ControlInterface::getRequests},
        {"POST /_control/requests/clear", &ControlInterface::clearRequests},
        {"GET /_control/agent", &ControlInterface::getAgent},
        {"POST /_control/session", &ControlInterface::newSession},
        {"POST /_control/fault", &ControlInterface::setFault},
        {"POST /_control/session/end", &ControlInterface::endSessions},
    };
    // An unknown key yields a null member pointer, which is what the test below relies on.
    const Handler handler = handlers.value(fromUtf8(req.method + ' ' + req.path));
    if (handler)
        (this->*handler)(req, res);
    else
        sendJson(res, QJsonObject{{"error", QStringLiteral("unknown control request")}}, 404);
}

// The body as a JSON object, or a 400 answer and nothing.
std::optional<QJsonObject> ControlInterface::jsonBody(const httplib::Request &req, httplib::Response &res)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (!document.isObject()) {
        // A body such as [1] parses without an error but is an array, so the parser has no message
        // to pass on and the reason is given here.
        const QString reason = error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                      : error.errorString();
        sendJson(res, QJsonObject{{"error", QStringLiteral("body is not a JSON object: ") + reason}}, 400);
        return std::nullopt;
    }
    return document.object();
}

void ControlInterface::getState(const httplib::Request &, httplib::Response &res)
{
    sendJson(res, m_state.stateJson());
}

void ControlInterface::setState(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<QJsonObject> json = jsonBody(req, res);
    if (!json)
        return;
    // An empty string means the state was accepted; anything else is the text for the 400 answer.
    const QString error = m_state.applyStateJson(*json);
    if (error.isEmpty())
        sendJson(res, QJsonObject{{"ok", true}});
    else
        sendJson(res, QJsonObject{{"error", error}}, 400);
}

void ControlInterface::setRaw(const httplib::Request &req, httplib::Response &res)
{
    const QString page = HttpText::parseQuery(HttpText::queryOf(req.target)).value(QStringLiteral("page")).toLower();
    // Checked before the choice below, which would take every name other than "roomlist" for the
    // visitor list.
    if (page != QLatin1String("roomlist") && page != QLatin1String("invitation")) {
        sendJson(res, QJsonObject{{"error", QStringLiteral("page must be roomlist or invitation")}}, 400);
        return;
    }
    // The body is handed over as plain text and is not parsed, so a test can set an answer that is
    // malformed on purpose.
    m_state.setRawAnswer(page == QLatin1String("roomlist") ? DemoState::ListPage::Rooms : DemoState::ListPage::Visitors,
                         fromUtf8(req.body));
    sendJson(res, QJsonObject{{"ok", true}});
}

void ControlInterface::getRequests(const httplib::Request &, httplib::Response &res)
{
    sendJson(res, m_log.entries());
}

void ControlInterface::clearRequests(const httplib::Request &, httplib::Response &res)
{
    m_log.clear();
    sendJson(res, QJsonObject{{"ok", true}});
}

void ControlInterface::getAgent(const httplib::Request &, httplib::Response &res)
{
    const std::optional<int> state = m_state.agentState();
    // Counted once, so that "loggedIn" and "sessions" in one answer cannot contradict each other.
    const int sessions = m_sessions.count();
    sendJson(res, QJsonObject{{"state", state ? QJsonValue(*state) : QJsonValue(QJsonValue::Null)},
                              {"loggedIn", sessions > 0},
                              {"sessions", sessions}});
}

void ControlInterface::newSession(const httplib::Request &, httplib::Response &res)
{
    // Opens a session for the configured agent without the login form. "cookie" is the ready
    // name=value pair for a Cookie header; the two parts are also given separately.
    const QString value = m_sessions.create(m_agentLogin);
    const QString &name = m_sessionCookie;
    sendJson(res, QJsonObject{{"cookie", name + u'=' + value}, {"name", name}, {"value", value}});
}

void ControlInterface::setFault(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<QJsonObject> json = jsonBody(req, res);
    if (!json)
        return;
    const auto kind = Fault::kindFromName(json->value("kind").toString());
    // Lower-cased because page requests look up their fault by the lower-cased name: a fault for
    // "QuvaMain.asp" must be stored under "quvamain.asp" to be found.
    const QString page = json->value("page").toString().toLower();
    if (!kind || page.isEmpty()) {
        sendJson(res, QJsonObject{{"error", QStringLiteral("need \"page\" and a known \"kind\"")}}, 400);
        return;
    }
    // Used when "delay_ms" is missing or not a whole number: 2000 ms for Slow, 60000 ms for Hang
    // and 0 for the other kinds. A "delay_ms" of 500 overrides all of these.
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
void ControlInterface::endSessions(const httplib::Request &, httplib::Response &res)
{
    // Taken before the sessions end, since afterwards there would be nothing left to count.
    const int ended = m_sessions.count();
    m_sessions.endAll();
    sendJson(res, QJsonObject{{"ok", true}, {"ended", ended}});
}
