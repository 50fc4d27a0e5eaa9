#pragma once

// The real client window in the test process: Form1 with its real engine,
// settings file and browser profile (in the test's temporary folders), and
// message boxes answered through ScriptedDialogs. A helper that cannot do what
// it was asked fails the test at the caller's line, or returns false for the
// caller to QVERIFY.

#include "browser/webenginebrowser.h"
#include "core/form1.h"
#include "core/sessioncontroller.h"
#include "settings/settingsstore.h"

#include "scripteddialogs.h"
#include "waituntil.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <source_location>

// What differs where a suite starts its client logged in.
struct LoggedInStart
{
    bool windowExposed = false;    // the window on the screen before the login (X, the mouse)
    bool rememberPassword = false; // the login page's "remember the password" box ticked
};

class ClientFixture
{
public:
    ScriptedDialogs dialogs;
    std::unique_ptr<Form1> form;
    bool unloaded = false;

    ~ClientFixture() { close(); }

    static void clearSettings()
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QuvaKF")).removeRecursively();
    }

    static void storeAddress(const QString &domain, const QString &folder)
    {
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), domain);
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), folder);
    }

    static QString login(const QString &name)
    {
        return APIREG::ReadSetting(APIREG::LoginKey, name).value_or(QStringLiteral("<absent>"));
    }

    void start()
    {
        form = std::make_unique<Form1>(dialogs);
        QObject::connect(form.get(), &Form1::unloaded, [this] { unloaded = true; });
        form->load();
        form->show();
    }

    void close()
    {
        form.reset();
        // Let the engine release the profile before the next window makes one.
        QTest::qWait(50);
    }

    using Where = std::source_location;

    // The agent works in another program: no window of the client is active.
    // (Offscreen there is no other program to give the keyboard to.)
    static void focusAnotherProgram() { QApplication::setActiveWindow(nullptr); }

    WebEngineBrowser &wb1() { return form->wb1(); }
    QAction *action(const char *name) { return form->menuAction(QString::fromLatin1(name)); }

    // A batch the page never answers fails the test.
    DomResult run(const DomBatch &batch, int timeoutMs = 5000, Where at = Where::current())
    {
        // Shared with the callback: an answer after the timeout must not
        // write into this frame once it has returned.
        auto answer = std::make_shared<std::optional<DomResult>>();
        wb1().run(batch, [answer](const DomResult &r) { *answer = r; });
        if (!waitUntil([&] { return answer->has_value(); }, timeoutMs)) {
            DomResult result;
            result.error = QStringLiteral("timeout");
            QTest::qFail("the page did not answer a DOM batch", at.file_name(), int(at.line()));
            return result;
        }
        return **answer;
    }

    bool has(const QString &id, Where at = Where::current()) { return run(DomBatch().exists(id), 5000, at).flag(0); }
    QString value(const QString &id, Where at = Where::current()) { return run(DomBatch().value(id), 5000, at).text(0); }

    // Script text the page never answers fails the test.
    QString script(const QString &source, Where at = Where::current())
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        wb1().page()->runJavaScript(source, [answer](const QVariant &v) { *answer = v; });
        if (!waitUntil([&] { return answer->has_value(); }, 5000)) {
            QTest::qFail(qPrintable(QStringLiteral("the page did not answer: ") + source.left(80)), at.file_name(),
                         int(at.line()));
            return {};
        }
        return (*answer)->toString();
    }

    // A press and release of the mouse on the middle of the first element
    // that matches the CSS selector (of its first line, for a link that
    // wraps), as the agent clicks it (a user gesture,
    // unlike a click from script). The page must be laid out in the shown window.
    [[nodiscard]] bool clickWithMouse(const QString &selector, Where at = Where::current())
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact));
        const QJsonObject box = QJsonDocument::fromJson(script(QStringLiteral(
            "(function (selector) { var e = document.querySelector(selector[0]); if (!e) return '{}';"
            " e.scrollIntoView({block: 'center'}); var r = e.getClientRects()[0] || e.getBoundingClientRect();"
            " return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2}); })(%1)").arg(json), at).toUtf8()).object();
        QWidget *surface = wb1().view()->focusProxy();
        if (box.isEmpty() || !surface)
            return false;
        const QPoint point(qRound(box.value(QStringLiteral("x")).toDouble()), qRound(box.value(QStringLiteral("y")).toDouble()));
        QTest::mouseClick(surface, Qt::LeftButton, {}, point);
        return true;
    }

    // A window on `address` opened from a click of the mouse, as the agent
    // opens one (pages open windows only from a gesture): a link laid over
    // the page for that click takes itself away as it opens the window.
    [[nodiscard]] bool openWindowWithMouse(const QString &address, const QString &features, Where at = Where::current())
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{address, features}).toJson(QJsonDocument::Compact));
        script(QStringLiteral(
            "(function (open) { var link = document.createElement('a'); link.id = 'quvaTestOpener';"
            " link.href = '#'; link.textContent = 'open';"
            " link.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;padding:10px;background:#fff';"
            " link.onclick = function (e) { e.preventDefault(); link.remove(); window.open(open[0], '_blank', open[1]); };"
            " document.body.appendChild(link); return 'ok'; })(%1)").arg(json), at);
        return clickWithMouse(QStringLiteral("#quvaTestOpener"), at);
    }

    [[nodiscard]] bool waitFor(const QString &id, int timeoutMs = 15000, Where at = Where::current())
    {
        return waitUntil([&] { return has(id, at); }, timeoutMs);
    }

    [[nodiscard]] bool waitForMessage(const QString &text, int timeoutMs = 15000)
    {
        return waitUntil([&] { return dialogs.texts().contains(text); }, timeoutMs);
    }

    [[nodiscard]] bool waitForLoaded(int timeoutMs = 15000, Where at = Where::current())
    {
        return waitUntil(
            [&] { return script(QStringLiteral("document.readyState"), at) == QLatin1String("complete"); }, timeoutMs);
    }

    // Starts the client on the stored server's login page and returns once
    // the client has done with that page: its checks and fill run as a chain
    // of page reads after the load has ended, and a test that leaves the page
    // before has them run on its next page. False when a step could not be done.
    [[nodiscard]] bool startOnLoginPage(Where at = Where::current())
    {
        start();
        QSignalSpy loads(&wb1(), &WebEngineBrowser::loadEnded);
        if (!waitFor(QStringLiteral("admin"), 15000, at) || !waitForLoaded(15000, at))
            return false;
        const bool loginPageLoaded = waitUntil([&] {
            return std::any_of(loads.cbegin(), loads.cend(), [](const QList<QVariant> &load) {
                return load.at(1).toBool()
                    && load.at(0).toUrl().path().endsWith(QLatin1String("login.asp"), Qt::CaseInsensitive);
            });
        }, 15000);
        if (!loginPageLoaded)
            return false;
        // The chain asks each read once the one before has answered (the
        // main page? the login form? then the fill); three reads of ours,
        // asked the same way, come after all of them.
        for (int read = 0; read < 3; ++read) {
            if (!run(DomBatch(), 5000, at).ok())
                return false;
        }
        return true;
    }

    // Logs in through the real login page, as an agent would; false when a
    // step could not be done.
    [[nodiscard]] bool logIn(const QString &name, const QString &password, bool rememberPassword = false,
                             Where at = Where::current())
    {
        if (!waitFor(QStringLiteral("admin"), 15000, at) || !waitForLoaded(15000, at))
            return false;
        const DomBatch fill = DomBatch().setValue(QStringLiteral("admin"), name).setValue(QStringLiteral("userpassword"), password);
        if (!run(fill, 5000, at).ok())
            return false;
        if (rememberPassword && !run(DomBatch().click(QStringLiteral("pwbox")), 5000, at).ok())
            return false;
        if (!run(DomBatch().click(QStringLiteral("passcode")), 5000, at).ok())
            return false;
        return waitFor(QStringLiteral("b8"), 15000, at);
    }

    // The start of most end-to-end suites: the server's address stored, the
    // client started and logged in as the demo agent through the login page,
    // and the console running in the main page; false when a step could not
    // be done.
    [[nodiscard]] bool startLoggedIn(const QString &domain, const QString &folder, LoggedInStart how = {},
                                     Where at = Where::current())
    {
        storeAddress(domain, folder);
        start();
        if (how.windowExposed && !QTest::qWaitForWindowExposed(form.get()))
            return false;
        return logIn(QStringLiteral("demo"), QStringLiteral("demo123"), how.rememberPassword, at)
            && waitFor(QStringLiteral("checkJS"), 15000, at);
    }
};
