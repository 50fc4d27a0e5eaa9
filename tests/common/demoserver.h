#ifndef DEMOSERVER_H
#define DEMOSERVER_H

// Runs the demo web system (quva-demo-server) for a test and drives its
// control interface. Header-only; link Qt6::Network and Qt6::Test. Every call
// returns within a few seconds even when the server misbehaves.

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest/qtestcase.h>
#include <memory>
#include <source_location>

#ifndef QUVA_DEMO_SERVER
#error "QUVA_DEMO_SERVER must name the demo server binary"
#endif

class DemoServer
{
public:
    static constexpr int callTimeoutMs = 5000;

    DemoServer() = default;
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;
    ~DemoServer() { stop(); }

    // Starts the server with the control interface and waits for its
    // "listening" line.
    bool start(QStringList extraArgs = {})
    {
        stop();
        if (!extraArgs.contains(QStringLiteral("--control")))
            extraArgs << QStringLiteral("--control");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUVA_DEMO_SERVER), extraArgs);
        if (!m_process.waitForStarted(5000)) {
            qWarning("DemoServer: cannot start %s: %s", QUVA_DEMO_SERVER, qPrintable(m_process.errorString()));
            return false;
        }
        static const QRegularExpression listening(QStringLiteral("^listening (http://127\\.0\\.0\\.1:\\d+)(/.*)$"));
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                const QRegularExpressionMatch match = listening.match(line);
                if (match.hasMatch()) {
                    m_domain = match.captured(1);
                    m_folder = match.captured(2);
                    return true;
                }
            }
        }
        qWarning("DemoServer: no \"listening\" line from the server");
        stop();
        return false;
    }

    // Starts the server again on the port it had, as an operator starts a
    // stopped server; the browser finds it at the same address.
    bool startOnSamePort(QStringList extraArgs = {})
    {
        const int was = port();
        return start(extraArgs << QStringLiteral("--port") << QString::number(was)) && port() == was;
    }

    void stop()
    {
        m_network.reset(); // its open connections would only slow the server's exit
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QProcess &process() { return m_process; }

    QString domain() const { return m_domain; }   // "http://127.0.0.1:PORT"
    QString folder() const { return m_folder; }   // "/Quvaserver/"
    QString baseUrl() const { return m_domain + m_folder; }
    int port() const { return QUrl(m_domain).port(); }
    static QString sessionCookieName() { return QStringLiteral("QuvaSession"); }

    // The calls below drive the control interface; one that fails (no answer,
    // an error status, an answer that is not JSON) fails the running test at
    // the caller's line, so a check of "nothing was sent" cannot pass on an
    // empty answer and a fault that was never applied cannot go unnoticed.
    using Where = std::source_location;

    QJsonArray requests(Where at = Where::current()) { return controlJson("GET", "requests", at).array(); }
    void clearRequests(Where at = Where::current()) { call("POST", "requests/clear", {}, nullptr, at); }

    struct RequestCount { int withSession = 0; int without = 0; };
    // Requests for `page` (lower case, below the folder) that carried the
    // agent's session, and those that did not; with `sta`, only those
    // setting that agent state.
    RequestCount countRequests(const QString &page, const QString &sta = QString(), Where at = Where::current())
    {
        RequestCount count;
        for (const QJsonValue &v : requests(at)) {
            const QJsonObject r = v.toObject();
            if (r.value(QStringLiteral("page")).toString() != page)
                continue;
            if (!sta.isNull() && r.value(QStringLiteral("params")).toObject().value(QStringLiteral("sta")).toString() != sta)
                continue;
            (r.value(QStringLiteral("agent")).toString().isEmpty() ? count.without : count.withSession)++;
        }
        return count;
    }
    // Server time (ms) of the first request for `page` at or after `since`
    // (with `sta`, only that agent state), or -1.
    double requestTime(const QString &page, double since, const QString &sta = QString(), Where at = Where::current())
    {
        for (const QJsonValue &value : requests(at)) {
            const QJsonObject request = value.toObject();
            const double time = request.value(QStringLiteral("time_ms")).toDouble();
            if (request.value(QStringLiteral("page")).toString() != page || time < since)
                continue;
            if (sta.isNull() || request.value(QStringLiteral("params")).toObject().value(QStringLiteral("sta")).toString() == sta)
                return time;
        }
        return -1;
    }
    QJsonObject state(Where at = Where::current()) { return controlJson("GET", "state", at).object(); }
    void setState(const QJsonObject &state, Where at = Where::current())
    {
        call("POST", "state", QJsonDocument(state).toJson(), nullptr, at);
    }
    // page: "roomlist" or "invitation"; an empty body answers from the state again.
    void setRaw(const QString &page, const QString &body, Where at = Where::current())
    {
        call("POST", QStringLiteral("raw?page=") + QString::fromLatin1(QUrl::toPercentEncoding(page)), body.toUtf8(),
             nullptr, at);
    }
    QJsonObject agent(Where at = Where::current()) { return controlJson("GET", "agent", at).object(); }
    // A logged-in session for the configured agent; returns the cookie's value.
    QString newSession(Where at = Where::current())
    {
        return controlJson("POST", "session", at).object().value(QStringLiteral("value")).toString();
    }
    // Ends every agent's session on the server.
    void endSessions(Where at = Where::current()) { call("POST", "session/end", {}, nullptr, at); }
    // kind: slow, reset, broken, status500, status404, status502, hang or none (clears).
    void setFault(const QString &page, const QString &kind, int delayMs = 0, Where at = Where::current())
    {
        QJsonObject fault{{"page", page}, {"kind", kind}};
        if (delayMs > 0)
            fault.insert("delay_ms", delayMs);
        call("POST", "fault", QJsonDocument(fault).toJson(), nullptr, at);
    }
    // The page ends just before the first place of `before`, as a server
    // that stopped writing it would end it.
    void setCut(const QString &page, const QString &before, Where at = Where::current())
    {
        const QJsonObject fault{{"page", page}, {"kind", "cut"}, {"before", before}};
        call("POST", "fault", QJsonDocument(fault).toJson(), nullptr, at);
    }

    // One request to the control interface; the answer's body. With `status`
    // the caller judges the answer (its HTTP status, 0 for none); without it a
    // failed call fails the test at `at`.
    QByteArray call(const QByteArray &method, const QString &what, const QByteArray &body = {},
                    int *status = nullptr, Where at = Where::current())
    {
        QNetworkRequest request(QUrl(m_domain + QStringLiteral("/_control/") + what));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = method == "GET" ? network().get(request) : network().post(request, body);
        const QByteArray answer = waitFor(reply, status);
        if (status == nullptr && reply->error() != QNetworkReply::NoError)
            fail(QStringLiteral("DemoServer: %1 /_control/%2 failed: %3")
                     .arg(QString::fromLatin1(method), what, reply->errorString()), at);
        reply->deleteLater();
        return answer;
    }

    // Waits for a reply of any manager, at most callTimeoutMs; aborts it on timeout.
    static QByteArray waitFor(QNetworkReply *reply, int *status = nullptr)
    {
        if (!reply->isFinished()) {
            QEventLoop loop;
            QTimer timeout;
            timeout.setSingleShot(true);
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            timeout.start(callTimeoutMs);
            loop.exec();
            if (!reply->isFinished())
                reply->abort();
        }
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return reply->readAll();
    }

private:
    static void fail(const QString &message, Where at)
    {
        QTest::qFail(qPrintable(message), at.file_name(), int(at.line()));
    }

    // A control call whose answer is JSON; one failure is reported per call.
    QJsonDocument controlJson(const QByteArray &method, const QString &what, Where at)
    {
        int status = 0;
        const QByteArray answer = call(method, what, {}, &status, at);
        if (status != 200) {
            fail(QStringLiteral("DemoServer: %1 /_control/%2 failed (HTTP status %3)")
                     .arg(QString::fromLatin1(method), what).arg(status), at);
            return {};
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
        if (error.error != QJsonParseError::NoError)
            fail(QStringLiteral("DemoServer: the control answer is not JSON: ") + error.errorString(), at);
        return document;
    }

    QNetworkAccessManager &network()
    {
        if (!m_network) {
            m_network = std::make_unique<QNetworkAccessManager>();
            m_network->setProxy(QNetworkProxy::NoProxy); // loopback only, whatever the environment says
        }
        return *m_network;
    }

    QProcess m_process;
    QString m_domain;
    QString m_folder;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

#endif
