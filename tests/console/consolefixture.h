#pragma once

// The agent console in the real engine against the demo web system: a logged-in
// main page, injected the way the client does it (on a "fresh" title when the
// document has no "checkJS"), with the page's boxes and titles recorded. A
// helper that cannot do what it was asked fails the test at the caller's line,
// or returns false for the caller to QVERIFY.

#include "browser/pages/consoleinjection.h"
#include "browser/webenginebrowser.h"
#include "demoserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <source_location>

class ConsoleFixture : public BrowserEvents, public ScriptDialogs
{
public:
    static constexpr int pageTimeoutMs = 15000;
    using Where = std::source_location;

    QStringList titles;         // every title the page set, repeats included
    QStringList navigations;    // every navigation the page started
    QStringList alerts;
    QStringList confirms;
    QList<bool> confirmAnswers; // answered in order; OK once the list is empty
    int injections = 0;
    QStringList injectionErrors;

    ConsoleFixture() = default;
    ~ConsoleFixture() override
    {
        m_browser.reset();
        m_session.reset();
    }

    // Starts the server and opens the main page with a fresh session; true
    // once the console has started in it.
    [[nodiscard]] bool start(const QJsonObject &state = QJsonObject(), Where at = Where::current())
    {
        if (!server.start())
            return false;
        if (!state.isEmpty())
            server.setState(state, at);
        m_session = std::make_unique<BrowserSession>();
        m_browser = std::make_unique<WebEngineBrowser>(m_session.get(), WebEngineBrowser::Kind::Visible);
        m_browser->setEvents(this);
        m_browser->setScriptDialogs(this);
        // A hidden page gets its timers throttled; the console must run as the agent sees it.
        m_browser->view()->resize(1000, 700);
        m_browser->view()->show();

        QNetworkCookie cookie(DemoServer::sessionCookieName().toUtf8(), server.newSession(at).toUtf8());
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(server.folder());
        bool stored = false;
        QObject::connect(m_session->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                         m_browser.get(), [&stored](const QNetworkCookie &) { stored = true; });
        m_session->profile()->cookieStore()->setCookie(cookie, QUrl(server.baseUrl()));
        if (!waitUntil([&stored] { return stored; }, 5000))
            return false;
        m_browser->navigate(mainPage());
        return waitForConsole(0, pageTimeoutMs, at);
    }

    QString mainPage() const { return server.baseUrl() + QStringLiteral("QuvaMain.asp"); }
    WebEngineBrowser &browser() { return *m_browser; }
    QWebEnginePage *page() { return m_browser->page(); }

    // Runs script text in the page's own world and waits for its value; a
    // page that does not answer fails the test.
    QVariant js(const QString &script, Where at = Where::current())
    {
        QVariant result;
        bool finished = false;
        page()->runJavaScript(script, [&](const QVariant &value) { result = value; finished = true; });
        QElapsedTimer clock;
        clock.start();
        while (!finished && clock.elapsed() < pageTimeoutMs)
            QTest::qWait(5);
        if (!finished)
            QTest::qFail(qPrintable(QStringLiteral("the page did not answer: ") + script.left(80)), at.file_name(),
                         int(at.line()));
        return result;
    }

    // A value as script text, by way of JSON.
    static QString json(const QJsonValue &value)
    {
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }

    // A call of a page function with arguments that travel as JSON.
    QVariant call(const QString &function, const QJsonArray &arguments = {}, Where at = Where::current())
    {
        const QString args = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
        return js(function + QStringLiteral(".apply(null, ") + args + QStringLiteral(")"), at);
    }

    [[nodiscard]] static bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    bool consoleRunning(Where at = Where::current())
    {
        return js(QStringLiteral("!!document.getElementById('checkJS')"), at).toBool();
    }

    [[nodiscard]] bool waitForConsole(int injectionsSoFar = 0, int timeoutMs = pageTimeoutMs, Where at = Where::current())
    {
        return waitUntil([&] { return injections > injectionsSoFar && consoleRunning(at); }, timeoutMs);
    }

    // Requests of the server's log for one page (lower-cased name below the folder).
    QList<QJsonObject> requestsFor(const QString &page, Where at = Where::current())
    {
        QList<QJsonObject> found;
        for (const QJsonValue &value : server.requests(at)) {
            const QJsonObject request = value.toObject();
            if (request.value(QStringLiteral("page")).toString() == page)
                found << request;
        }
        return found;
    }

    // BrowserEvents: the session controller's console rule.
    void documentComplete(const QString &) override {}
    bool beforeNavigate(const QString &address) override
    {
        navigations << address;
        return false;
    }
    void titleChange(const QString &title) override
    {
        titles << title;
        if (!title.toLower().startsWith(QLatin1String("fresh")))
            return;
        m_browser->run(DomBatch().exists(QStringLiteral("checkJS")), [this](const DomResult &result) {
            if (result.ok() && !result.values.at(0).toBool())
                injectConsole();
        });
    }

    void injectConsole()
    {
        ++injections;
        InjectConsole(*m_browser, [this](const QString &error) {
            if (!error.isEmpty())
                injectionErrors << error;
        });
    }

    // ScriptDialogs
    void alert(const QString &text) override { alerts << text; }
    bool confirm(const QString &text) override
    {
        confirms << text;
        return confirmAnswers.isEmpty() ? true : confirmAnswers.takeFirst();
    }

    DemoServer server;

private:
    std::unique_ptr<BrowserSession> m_session;
    std::unique_ptr<WebEngineBrowser> m_browser;
};
