#pragma once

#include "browser/browser.h"
#include "browser/rendererrestart.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QTimer;
class QWebChannel;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class BrowserPage;
class PageDialogs;
class PageWindows;

// The browser session shared by `WB1` and `wb2`: one persistent profile, so
// the logout request of `wb2` carries the session that `WB1` logged in with.
// Must outlive every page made on it.
class BrowserSession : public QObject
{
    Q_OBJECT
public:
    explicit BrowserSession(QObject *parent = nullptr);
    ~BrowserSession() override;
    QWebEngineProfile *profile() const { return m_profile; }

private:
    QWebEngineProfile *m_profile;
};

// `WB1` (with a view) or `wb2` (page only, made when it first loads) on
// QtWebEngine.
class WebEngineBrowser : public QObject, public Browser
{
    Q_OBJECT
public:
    enum class Kind { Visible, Hidden };
    WebEngineBrowser(BrowserSession *session, Kind kind, QObject *parent = nullptr);
    ~WebEngineBrowser() override;

    void navigate(const QString &address) override;
    void refresh() override;
    QString currentAddress() const override;
    void run(const DomBatch &batch, DomCallback done = {}) override;
    void setEvents(BrowserEvents *events) override { m_events = events; }

    // Tests answer `WB1`'s alert and confirm boxes here; without, the
    // client's own (PageDialogs) show them.
    void setScriptDialogs(ScriptDialogs *dialogs) { m_scriptDialogs = dialogs; }
    ScriptDialogs *scriptDialogs() const { return m_scriptDialogs; }
    // The client ends: the boxes of its pages are answered by the client,
    // a page with a beforeunload handler left without asking.
    void answerDialogsForExit();

    QWidget *view() const;
    // Runs for each window a page opens (a chat room), before it is shown:
    // where it goes and what it offers. `openBefore` such windows are open.
    void setPageWindowSetUp(std::function<void(QWebEngineView *view, int openBefore)> setUp);
    // Whether the view's menu may offer 返回 now.
    void setBackAllowed(std::function<bool()> allowed);
    // Null for a hidden browser until something other than a blank page is
    // navigated to.
    QWebEnginePage *page() const;

signals:
    // A main-document load has ended, well or not (used to wait for a request).
    void loadEnded(const QUrl &url, bool ok);
    // The page's renderer ended and the page was brought back on a new one.
    void pageRestarted();
    // The renderer keeps ending: the page now says so and waits for the agent.
    void rendererCrashLoop();

private:
    friend class BrowserPage;
    friend class PageBridge;
    void reportDocumentComplete(const QString &address);
    void reportFrameComplete(const QString &address);
    QUrl shownDocument() const;
    void reportTitle(const QString &title);
    void reportConsoleMessage(const QString &detail);
    void reportLoadFailure(const QUrl &url, const QString &reason);
    bool decideNavigation(const QUrl &url);
    void openWindow(QWebEngineNewWindowRequest &request);

    static bool isBlankAddress(const QString &address);
    void ensurePage();
    BrowserPage *makePage();
    void replacePage();
    void rendererEnded(int status, int exitCode);
    void restartPage();
    void showCrashPage();

    QPointer<QWebEngineView> m_view;
    QWebEngineProfile *m_profile;
    bool m_visible;
    BrowserPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    BrowserEvents *m_events = nullptr;
    ScriptDialogs *m_scriptDialogs = nullptr;

    // What the page showed, to show it again on a new renderer.
    QUrl m_shownUrl;
    bool m_rendererGone = false;
    bool m_crashPageShown = false;
    bool m_sayRestarted = false;
    RendererRestartPolicy m_restarts;
    QElapsedTimer m_clock;
    QTimer *m_restartTimer;
    PageDialogs *m_pageDialogs;
    std::unique_ptr<PageWindows> m_windows;
};
