#ifndef DEMOHTTPSERVER_H
#define DEMOHTTPSERVER_H

#include "controlinterface.h"
#include "demopages.h"
#include "demostate.h"
#include "faulttable.h"
#include "requestlog.h"
#include "sessiontable.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <atomic>
#include <optional>
#include <httplib.h>

struct ServerOptions
{
    QString folder = QStringLiteral("/Quvaserver/"); // begins and ends with "/"
    AgentProfile agent;
    QString password;
    bool control = false; // the /_control/ interface for tests and demos
    bool autoLogin = false; // the login page logs in once the client has filled it
};

// The demo web system on loopback: the agents' pages below the system folder
// and, when asked for, the control interface under "/_control/" (ControlInterface).
class DemoHttpServer
{
public:
    static constexpr const char *sessionCookie = "QuvaSession";

    DemoHttpServer(const ServerOptions &options, DemoState &state);

    // 0 picks a free port; returns the port, or -1 when the port is taken
    // (by another server too) or cannot be bound, and then bindError() says why.
    int bind(int port);
    QString bindError() const { return m_bindError; }
    // Sessions outlive a restart of the server that keeps them in the same
    // store file; false when the file holds no sessions.
    bool keepSessionsIn(const QString &storePath) { return m_sessions.keepIn(storePath); }
    bool run();         // serves until stop()
    void stop();

    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    struct PageRequest
    {
        const httplib::Request &http;
        QString page; // lower-cased page name below the folder
        QMap<QString, QString> params;
        QString sessionId;
        QString agent; // "" unless the session is logged in
    };

    void serve(const httplib::Request &req, httplib::Response &res);
    void logRequest(const PageRequest &request);
    // pagefaults.cpp: the faults set through the control interface, played.
    bool applyFault(const Fault &fault, const PageRequest &request, httplib::Response &res);
    void servePage(const PageRequest &request, httplib::Response &res);
    bool servePublic(const PageRequest &request, httplib::Response &res);
    void serveLogin(const PageRequest &request, httplib::Response &res);
    void serveAgentPage(const PageRequest &request, httplib::Response &res);
    void serveMainPage(const PageRequest &request, httplib::Response &res);
    void serveRoomList(const PageRequest &request, httplib::Response &res);
    void serveVisitorList(const PageRequest &request, httplib::Response &res);
    void serveAgentState(const PageRequest &request, httplib::Response &res);
    void serveCloseRoom(const PageRequest &request, httplib::Response &res);
    void serveInvitation(const PageRequest &request, httplib::Response &res);
    void serveChatRoom(const PageRequest &request, httplib::Response &res);
    void serveAttachment(const PageRequest &request, httplib::Response &res);
    void serveLogout(const PageRequest &request, httplib::Response &res);
    void serveSettings(const PageRequest &request, httplib::Response &res);
    void serveRecord(const PageRequest &request, httplib::Response &res);
    void serveIpInfo(const PageRequest &request, httplib::Response &res);
    bool hang(const PageRequest &request, int limitMs);

    void redirect(httplib::Response &res, const QString &page) const;
    static void sendHtml(httplib::Response &res, const QString &html, int status = 200);
    static void sendText(httplib::Response &res, const QString &text, int status = 200);

    ServerOptions m_options;
    DemoState &m_state;
    SessionTable m_sessions;
    RequestLog m_log;
    FaultTable m_faults;
    ControlInterface m_control;
    QElapsedTimer m_clock;
    httplib::Server m_server;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    QString m_bindError;
};

#endif
