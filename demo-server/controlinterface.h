#ifndef CONTROLINTERFACE_H
#define CONTROLINTERFACE_H

#include "demostate.h"
#include "faulttable.h"
#include "requestlog.h"
#include "sessiontable.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <httplib.h>

// The interface under "/_control/" through which tests and demos set the
// lists, read the request log, open and end sessions and set page faults.
// JSON in and out; it needs no session and its requests are not logged.
class ControlInterface
{
public:
    ControlInterface(DemoState &state, SessionTable &sessions, RequestLog &log, FaultTable &faults,
                     const QString &agentLogin, const QString &sessionCookie);

    void serve(const httplib::Request &req, httplib::Response &res);

private:
    static std::optional<QJsonObject> jsonBody(const httplib::Request &req, httplib::Response &res);
    void getState(const httplib::Request &req, httplib::Response &res);
    void setState(const httplib::Request &req, httplib::Response &res);
    void setRaw(const httplib::Request &req, httplib::Response &res);
    void getRequests(const httplib::Request &req, httplib::Response &res);
    void clearRequests(const httplib::Request &req, httplib::Response &res);
    void getAgent(const httplib::Request &req, httplib::Response &res);
    void newSession(const httplib::Request &req, httplib::Response &res);
    void setFault(const httplib::Request &req, httplib::Response &res);
    void endSessions(const httplib::Request &req, httplib::Response &res);

    DemoState &m_state;
    SessionTable &m_sessions;
    RequestLog &m_log;
    FaultTable &m_faults;
    const QString m_agentLogin;
    const QString m_sessionCookie;
};

#endif
