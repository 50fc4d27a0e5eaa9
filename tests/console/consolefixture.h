#pragma once

// The agent console in the real engine against the demo web system: the
// client's own session controller drives the real browser on a logged-in main
// page, so the console goes in by the controller's rule (on a "fresh" title
// when the document has no "checkJS"), with the page's boxes and titles
// recorded. A helper that cannot do what it was asked fails the test at the
// caller's line, or returns false for the caller to QVERIFY.

#include "browser/pages/consoleinjection.h"
#include "browser/webenginebrowser.h"
#include "core/sessioncontroller.h"
#include "settings/settingsstore.h"
#include "demoserver.h"
#include "fakesessionhost.h"
#include "fakevault.h"
#include "scripteddialogs.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <source_location>

// `WB1` as the controller gets it, seen from the test: every call goes on to
// the real browser; batches that append the console script are counted, and
// batches still waiting for their answer are known.
class ObservedBrowser : public Browser
{
public:
    explicit ObservedBrowser(Browser &real) : m_real(real) {}

    int injections = 0;
    int pending = 0;

    void navigate(const QString &address) override { m_real.navigate(address); }
    void refresh() override { m_real.refresh(); }
    QString currentAddress() const override { return m_real.currentAddress(); }
    void setEvents(BrowserEvents *events) override { m_real.setEvents(events); }
    void run(const DomBatch &batch, DomCallback done = {}) override
    {
        if (appendsConsole(batch))
            ++injections;
        ++pending;
        m_real.run(batch, [this, done](const DomResult &result) {
            // The answer's own follow-up batches count as pending before this one ends.
            if (done)
                done(result);
            --pending;
        });
    }

private:
    static bool appendsConsole(const DomBatch &batch)
    {
        for (const QJsonValue &step : batch.steps()) {
            if (step[QStringLiteral("op")] == QLatin1String("appendScript")
                && step[QStringLiteral("value")] == ConsoleScript())
                return true;
        }
        return false;
    }
    Browser &m_real;
};

class ConsoleFixture : public BrowserEvents, public ScriptDialogs
{
public:
    static constexpr int pageTimeoutMs = 15000;
    using Where = std::source_location;

    QStringList titles;         // every title the page set, repeats included
    QList<ConsoleSnapshot> snapshots;  // every snapshot the controller handed on
    QStringList navigations;    // every navigation the page started
    QStringList alerts;
    QStringList confirms;
    QList<bool> confirmAnswers; // answered in order; OK once the list is empty
    QStringList injectionErrors;  // of injections the test made itself
    ScriptedDialogs dialogs;      // the controller's message boxes
    FakeHost host;                // what the controller asked of the window

    ConsoleFixture() = default;
    ~ConsoleFixture() override
    {
        m_browser.reset();
        m_observed.reset();
        m_controller.reset();
        m_session.reset();
    }

    // Console injections so far, the controller's and the test's own.
    int injections() const { return m_observed ? m_observed->injections : 0; }

    // Starts the server and opens the main page with a fresh session; true
    // once the console has started in it and said it is on line.
    [[nodiscard]] bool start(const QJsonObject &state = QJsonObject(), Where at = Where::current())
    {
        if (!server.start())
            return false;
        if (!state.isEmpty())
            server.setState(state, at);
        // The controller reads the server's address where the client keeps it.
        if (!APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain())
            || !APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder())) {
            QTest::qFail("cannot store the server address", at.file_name(), int(at.line()));
            return false;
        }
        m_session = std::make_unique<BrowserSession>();
        m_browser = std::make_unique<WebEngineBrowser>(m_session.get(), WebEngineBrowser::Kind::Visible);
        m_observed = std::make_unique<ObservedBrowser>(*m_browser);
        m_controller = std::make_unique<SessionController>(*m_observed, host, dialogs, m_vault);
        QObject::connect(m_controller.get(), &SessionController::consoleSnapshot, m_controller.get(),
                         [this](const ConsoleSnapshot &snapshot) { snapshots << snapshot; });
        m_browser->setEvents(this);
        m_browser->setScriptDialogs(this);
        watchCycleTimers();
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
        // The client's start: the login page, which the controller checks and
        // fills; once it is done with it, on to the main page the session opens.
        m_controller->StartSession();
        const QString loginPage = server.baseUrl() + QStringLiteral("Login.asp");
        if (!waitUntil([&] { return m_completed.contains(loginPage) && m_observed->pending == 0; }, pageTimeoutMs))
            return false;
        m_browser->navigate(mainPage());
        // Started once its on-line command has reached the server: a test's
        // fault on that address cannot catch the console's own first command.
        return waitForConsole(0, pageTimeoutMs, at) && waitUntil([&] {
            return !requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp"), at).isEmpty();
        }, pageTimeoutMs);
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
        if (!waitUntil([&finished] { return finished; }, pageTimeoutMs))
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

    bool consoleRunning(Where at = Where::current())
    {
        return js(QStringLiteral("!!document.getElementById('checkJS')"), at).toBool();
    }

    [[nodiscard]] bool waitForConsole(int injectionsSoFar = 0, int timeoutMs = pageTimeoutMs, Where at = Where::current())
    {
        return waitUntil([&] { return injections() > injectionsSoFar && consoleRunning(at); }, timeoutMs);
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

    // Waits until every batch the controller started has been answered, and
    // the answers' own batches too: the controller has done what the events
    // so far asked of it.
    [[nodiscard]] bool waitForControllerIdle(Where at = Where::current())
    {
        // A batch of the test's own, answered after every batch sent before it.
        bool answered = false;
        m_browser->run(DomBatch(), [&answered](const DomResult &) { answered = true; });
        if (waitUntil([&] { return answered && m_observed->pending == 0; }, pageTimeoutMs))
            return true;
        QTest::qFail("the controller's page steps were not answered", at.file_name(), int(at.line()));
        return false;
    }

    // The console's cycle timers armed and not yet run or cancelled, by
    // their delay in ms: one entry while a single chain of cycles runs,
    // none while nothing will poll. What the timers are set to is the
    // cadence, without measuring time.
    QList<int> pendingCycles(Where at = Where::current())
    {
        QList<int> delays;
        for (const QVariant &delay : js(QStringLiteral("Array.from(quvaCycles.pending.values())"), at).toList())
            delays << delay.toInt();
        return delays;
    }

    // Cycle timers that ran, in order, and those that were cancelled: by id.
    QList<int> firedCycles(Where at = Where::current()) { return ids(QStringLiteral("quvaCycles.fired"), at); }
    QList<int> cancelledCycles(Where at = Where::current()) { return ids(QStringLiteral("quvaCycles.cancelled"), at); }
    QList<int> pendingCycleIds(Where at = Where::current())
    {
        return ids(QStringLiteral("Array.from(quvaCycles.pending.keys())"), at);
    }

    // Room lists the console has finished showing in this document (the end
    // of each cycle's room list: notice and title signal).
    int roomListsShown(Where at = Where::current())
    {
        return js(QStringLiteral(
            "(function () {"
            "  if (!window.quvaShown) {"
            "    window.quvaShown = { count: 0, original: RoomListShownAll };"
            "    RoomListShownAll = function (records) { ++quvaShown.count; return quvaShown.original(records); };"
            "  }"
            "  return quvaShown.count;"
            "})()"), at).toInt();
    }

    // Waits until the console has shown `count` more room lists than `before`.
    [[nodiscard]] bool waitForRoomListsShown(int before, int count = 1, Where at = Where::current())
    {
        return waitUntil([&] { return roomListsShown(at) >= before + count; }, pageTimeoutMs);
    }

    // Requests of the server's log for one page (lower-cased name below the
    // folder) that reached it after `since` (server time in ms).
    QList<QJsonObject> requestsFor(const QString &page, double since, Where at = Where::current())
    {
        QList<QJsonObject> found;
        for (const QJsonObject &request : requestsFor(page, at)) {
            if (request.value(QStringLiteral("time_ms")).toDouble() > since)
                found << request;
        }
        return found;
    }

    // BrowserEvents: recorded, then handed to the client's session controller.
    void documentComplete(const QString &address) override
    {
        m_completed << address;
        m_controller->documentComplete(address);
    }
    void frameComplete(const QString &address) override { m_controller->frameComplete(address); }
    bool beforeNavigate(const QString &address) override
    {
        navigations << address;
        return m_controller->beforeNavigate(address);
    }
    void titleChange(const QString &title) override
    {
        titles << title;
        m_controller->titleChange(title);
    }
    void consoleMessage(const QString &detail) override { m_controller->consoleMessage(detail); }
    WindowRoute newWindow(const QString &address) override { return m_controller->newWindow(address); }

    // The console injection itself, outside the controller's rule.
    void injectConsole()
    {
        InjectConsole(*m_observed, [this](const QString &error) {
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
    // Every document of the page keeps a log of the timers that run the
    // console's cycle (`main`), before any script of its own runs.
    void watchCycleTimers()
    {
        QWebEngineScript watch;
        watch.setName(QStringLiteral("test-cycle-timers"));
        watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
        watch.setWorldId(QWebEngineScript::MainWorld);
        watch.setRunsOnSubFrames(false);
        watch.setSourceCode(QStringLiteral(R"(
(function () {
    var set = window.setTimeout, clear = window.clearTimeout;
    var watch = window.quvaCycles = { pending: new Map(), fired: [], cancelled: [] };
    window.setTimeout = function (run, delay) {
        if (typeof run !== "function" || run.name !== "main")
            return set.apply(window, arguments);
        var id = set.call(window, function () {
            watch.pending.delete(id);
            watch.fired.push(id);
            run();
        }, delay);
        watch.pending.set(id, delay);
        return id;
    };
    window.clearTimeout = function (id) {
        if (watch.pending.delete(id))
            watch.cancelled.push(id);
        return clear.apply(window, arguments);
    };
})();)"));
        m_browser->page()->scripts().insert(watch);
    }

    QList<int> ids(const QString &expression, Where at)
    {
        QList<int> found;
        for (const QVariant &id : js(expression, at).toList())
            found << id.toInt();
        return found;
    }

    FakeVault m_vault;
    QStringList m_completed;  // every document that completed loading
    std::unique_ptr<BrowserSession> m_session;
    std::unique_ptr<WebEngineBrowser> m_browser;
    std::unique_ptr<ObservedBrowser> m_observed;
    std::unique_ptr<SessionController> m_controller;
};
