#include "browser/webenginebrowser.h"

#include "browser/chatpage.h"
#include "browser/pagedialogs.h"
#include "browser/pageview.h"
#include "browser/pagewindowrecovery.h"
#include "browser/resourcetext.h"

#include <QDesktopServices>
#include <QHash>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QTimer>

#include <utility>

// Warnings reach the terminal or the journal by default; debug and info only
// when a rule enables them.
Q_LOGGING_CATEGORY(lcBrowser, "quva.browser", QtWarningMsg)


namespace {

const QString &domRunnerSource()
{
    static const QString source = resourceText(QStringLiteral(":/browser/dom-runner.js"));
    return source;
}

// The settings page's submit address is only ever intercepted; should a
// request for it get through anyway, it is refused.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

QWebEngineScript makeScript(const QString &name, const QString &source, quint32 world, bool subFrames)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(subFrames);
    return script;
}

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool isAborted(const QWebEngineLoadingInfo &info)
{
    // A load that was cancelled or replaced by the next navigation is not a failure.
    return info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain
        || info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain
        || (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain && info.errorCode() == -3);
}

} // namespace

// The client's windows for pages the server opens (chat rooms), one per
// address: a page that opens the same room again brings its window up
// instead of a second window with a second page.
class PageWindows
{
public:
    // `loaded` hears each page a window has loaded and says whether the
    // window is to close.
    using Loaded = std::function<bool(const QUrl &)>;
    PageWindows(PageDialogs *dialogs, Loaded loaded) : m_dialogs(dialogs), m_loaded(std::move(loaded)) {}

    ~PageWindows()
    {
        // Their pages go before the profile they were made on.
        for (const QPointer<QWebEngineView> &view : std::as_const(m_windows))
            delete view.data();
    }

    // A new window's page for `url`, or null when the window already open
    // there was raised and loads it again.
    QWebEnginePage *pageFor(QWebEngineProfile *profile, const QUrl &url)
    {
        QWebEngineView *open = m_windows.value(url);
        // A window closed a moment ago is gone for the agent, even before it is deleted.
        if (open && open->isVisible()) {
            open->load(url);
            if (open->isMinimized())
                open->showNormal();
            open->raise();
            open->activateWindow();
            return nullptr;
        }
        return openWindow(profile, url);
    }

private:
    QWebEnginePage *openWindow(QWebEngineProfile *profile, const QUrl &url)
    {
        auto *view = new PageView;
        // A window the page or the agent closes takes its page along.
        view->setAttribute(Qt::WA_DeleteOnClose);
        // The client places the window where it sets one up; else it goes
        // where the page asks.
        const bool followPage = !m_setUp;
        auto *page = windowPage(profile, m_dialogs, m_loaded, view, followPage);
        view->setPage(page);
        // After a renderer end the window comes back, with what the agent typed.
        new PageWindowRecovery(view, [profile, dialogs = m_dialogs, loaded = m_loaded, followPage](QWebEngineView *v) {
            return windowPage(profile, dialogs, loaded, v, followPage);
        });
        m_windows.removeIf([](const auto &entry) { return entry.value().isNull() || !entry.value()->isVisible(); });
        if (m_setUp)
            m_setUp(view, int(m_windows.size()));
        else
            view->resize(800, 600);
        view->show();
        m_windows.insert(url, view);
        return page;
    }

    // A page for a window's view that moves and closes the window as it asks.
    // Its own page keeps the chat when a link leads nowhere.
    static QWebEnginePage *windowPage(QWebEngineProfile *profile, PageDialogs *dialogs, const Loaded &loaded,
                                      QWebEngineView *view, bool followPage)
    {
        auto *page = new ChatPage(profile, dialogs, view);
        QObject::connect(page, &QWebEnginePage::loadFinished, view, [page, view, loaded](bool ok) {
            if (ok && loaded && loaded(page->url()))
                QMetaObject::invokeMethod(view, &QWidget::close, Qt::QueuedConnection);
        });
        if (followPage)
            QObject::connect(page, &QWebEnginePage::geometryChangeRequested, view,
                             [view](const QRect &geometry) { view->setGeometry(geometry); });
        QObject::connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
        QObject::connect(page, &QWebEnginePage::titleChanged, view, &QWidget::setWindowTitle);
        return page;
    }

    QHash<QUrl, QPointer<QWebEngineView>> m_windows;
    PageDialogs *m_dialogs;
    Loaded m_loaded;

public:
    // Places and sizes a new window before it is shown; `openBefore` windows are open already.
    std::function<void(QWebEngineView *view, int openBefore)> m_setUp;
};

// The page's end of the client's script world: reports titles, frames and
// the console's messages.
class PageBridge : public QObject
{
    Q_OBJECT
public:
    explicit PageBridge(WebEngineBrowser *owner) : QObject(owner), m_owner(owner) {}
public slots:
    void titleAssigned(const QString &title) { m_owner->reportTitle(title); }
    void frameLoaded(const QString &address) { m_owner->reportFrameComplete(address); }
    void consoleSnapshot(const QString &detail) { m_owner->reportConsoleMessage(detail); }
private:
    WebEngineBrowser *m_owner;
};

class BrowserPage : public DialogPage
{
public:
    // Without popups (`wb2`), every window the page asks for is refused: the
    // engine's own createWindow opens none.
    BrowserPage(QWebEngineProfile *profile, WebEngineBrowser *owner, bool allowPopups)
        : DialogPage(profile, owner->m_pageDialogs, owner), m_owner(owner)
    {
        if (allowPopups)
            connect(this, &QWebEnginePage::newWindowRequested, owner, &WebEngineBrowser::openWindow);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // A frame's navigations are the page's own: none of them stands for
        // the settings page's submit or the top document's failure.
        return !isMainFrame || !m_owner->decideNavigation(url);
    }

    void javaScriptAlert(const QUrl &origin, const QString &text) override
    {
        if (auto *dialogs = m_owner->scriptDialogs())
            dialogs->alert(text);
        else
            DialogPage::javaScriptAlert(origin, text);
    }

    bool javaScriptConfirm(const QUrl &origin, const QString &text) override
    {
        if (auto *dialogs = m_owner->scriptDialogs())
            return dialogs->confirm(text);
        return DialogPage::javaScriptConfirm(origin, text);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                  int line, const QString &source) override
    {
        qCDebug(lcBrowser).noquote() << "console:" << source << line << message;
    }

private:
    WebEngineBrowser *m_owner;
};

BrowserSession::BrowserSession(QObject *parent)
    : QObject(parent), m_profile(new QWebEngineProfile(QStringLiteral("QuvaKF"), this))
{
    m_profile->installUrlSchemeHandler("event", new RefusingSchemeHandler(m_profile));
    // The engine would derive "zh" from the Chinese locale; the server's pages
    // and navigator.language get the full tag.
    m_profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
    // Addresses the engine cannot show itself would go to the desktop
    // (xdg-open) on a click: a page must not start programs.
    m_profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // A page opens windows only from the agent's click or key: a script of
    // its own could open hundreds.
    m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    auto *scripts = m_profile->scripts();
    scripts->insert(makeScript(QStringLiteral("quva-page-compat"),
                               resourceText(QStringLiteral(":/browser/page-compat.js")),
                               QWebEngineScript::MainWorld, true));
    scripts->insert(makeScript(QStringLiteral("quva-page-observer"),
                               resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"))
                                   + resourceText(QStringLiteral(":/browser/page-observer.js")),
                               QWebEngineScript::ApplicationWorld, false));
}

BrowserSession::~BrowserSession() = default;

WebEngineBrowser::WebEngineBrowser(BrowserSession *session, Kind kind, QObject *parent)
    : QObject(parent),
      m_profile(session->profile()),
      m_visible(kind == Kind::Visible),
      m_restartTimer(new QTimer(this)),
      m_pageDialogs(new PageDialogs(this)),
      m_windows(std::make_unique<PageWindows>(m_pageDialogs, [this](const QUrl &url) {
          return m_events && m_events->windowComplete(url.toString());
      }))
{
    m_clock.start();
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, &WebEngineBrowser::restartPage);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("quvaBridge"), new PageBridge(this));
    // `wb2` shows nothing and loads only the logout at exit: its page, and
    // the renderer process a page holds, wait for that.
    if (m_visible) {
        m_page = makePage();
        m_view = new PageView;
        m_view->setPage(m_page);
    }
}

bool WebEngineBrowser::isBlankAddress(const QString &address)
{
    return address.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
}

void WebEngineBrowser::ensurePage()
{
    if (!m_page)
        m_page = makePage();
}

BrowserPage *WebEngineBrowser::makePage()
{
    auto *page = new BrowserPage(m_profile, this, m_visible);
    page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo &info) {
        if (page != m_page)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            if (!m_crashPageShown)
                m_shownUrl = m_page->url();
            if (std::exchange(m_sayRestarted, false))
                ShowRestartNotice(m_page);
            emit loadEnded(info.url(), true);
            reportDocumentComplete(m_page->url().toString());
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            emit loadEnded(info.url(), false);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            emit loadEnded(info.url(), false);
            qCDebug(lcBrowser) << "load failed" << info.url() << info.errorDomain()
                               << info.errorCode() << info.errorString();
            if (!isAborted(info))
                reportLoadFailure(info.url(), info.errorString());
            return;
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (page == m_page)
                    rendererEnded(int(status), exitCode);
            });
    return page;
}

WebEngineBrowser::~WebEngineBrowser()
{
    // The page goes before its view and long before the profile.
    m_windows.reset();
    delete m_page;
    delete m_view;
}

void WebEngineBrowser::answerDialogsForExit()
{
    m_pageDialogs->answerForExit();
}

QWidget *WebEngineBrowser::view() const { return m_view; }

void WebEngineBrowser::setPageWindowSetUp(std::function<void(QWebEngineView *, int)> setUp)
{
    m_windows->m_setUp = std::move(setUp);
}

void WebEngineBrowser::setBackAllowed(std::function<bool()> allowed)
{
    if (auto *view = static_cast<PageView *>(m_view.data()))
        view->setBackAllowed(std::move(allowed));
}
QWebEnginePage *WebEngineBrowser::page() const { return m_page; }

void WebEngineBrowser::navigate(const QString &address)
{
    qCDebug(lcBrowser) << "navigate" << address;
    if (!m_page && isBlankAddress(address)) {
        // A blank page nobody sees: nothing to load, so no page is made.
        m_shownUrl = QUrl(QStringLiteral("about:blank"));
        return;
    }
    ensurePage();
    m_sayRestarted = false;
    if (m_rendererGone) {
        // Nothing loads into a page without its renderer.
        m_restartTimer->stop();
        replacePage();
    }
    m_crashPageShown = false;
    if (address.compare(SettingsPageAddress, Qt::CaseInsensitive) == 0) {
        m_shownUrl = QUrl(SettingsPageAddress);
        m_page->setHtml(QString(), QUrl(SettingsPageAddress));
        return;
    }
    const QUrl url(address, QUrl::TolerantMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || url.scheme().isEmpty() || (web && url.host().isEmpty())) {
        // The engine would silently ignore such an address; the agent must hear of it.
        QMetaObject::invokeMethod(this, [this, url] { reportLoadFailure(url, QStringLiteral("invalid address")); },
                                  Qt::QueuedConnection);
        return;
    }
    m_shownUrl = url;
    m_page->load(url);
}

void WebEngineBrowser::refresh()
{
    // A page without its renderer, or the page saying that it keeps ending,
    // has nothing to reload: the agent asks for the page it showed.
    if (m_rendererGone || m_crashPageShown) {
        m_restarts.reset();
        m_restartTimer->stop();
        restartPage();
        return;
    }
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

QString WebEngineBrowser::currentAddress() const
{
    return m_page ? m_page->url().toString() : m_shownUrl.toString();
}

void WebEngineBrowser::run(const DomBatch &batch, DomCallback done)
{
    const QString script = domRunnerSource() + QLatin1Char('(')
        + QString::fromUtf8(QJsonDocument(batch.steps()).toJson(QJsonDocument::Compact)) + QLatin1Char(')');
    const quint32 world = batch.needsPageWorld() ? QWebEngineScript::MainWorld
                                                 : QWebEngineScript::ApplicationWorld;
    QPointer<WebEngineBrowser> self(this);
    if (!m_page) {
        // No page, no document: answered as for a page that went away.
        DomResult result;
        result.pageGone = true;
        result.error = QStringLiteral("页面已更换");
        QMetaObject::invokeMethod(this, [done, result] { if (done) done(result); }, Qt::QueuedConnection);
        return;
    }
    m_page->runJavaScript(script, world, [self, done](const QVariant &reply) {
        if (!self)
            return;
        DomResult result;
        const QVariantMap map = reply.toMap();
        if (map.isEmpty()) {
            result.pageGone = true;
            result.error = QStringLiteral("页面已更换");
        } else {
            result.values = QJsonArray::fromVariantList(map.value(QStringLiteral("values")).toList());
            result.error = map.value(QStringLiteral("error")).toString();
            result.pageGone = map.value(QStringLiteral("gone")).toBool();
        }
        // Leave the engine's callback before anything can open a message box.
        QMetaObject::invokeMethod(self, [done, result] { if (done) done(result); }, Qt::QueuedConnection);
    });
}

void WebEngineBrowser::openWindow(QWebEngineNewWindowRequest &request)
{
    const QUrl url = request.requestedUrl();
    const WindowRoute route = m_events ? m_events->newWindow(url.toString()) : WindowRoute::Refused;
    qCDebug(lcBrowser) << "new window" << url << "route" << int(route);
    switch (route) {
    case WindowRoute::OwnWindow:
        if (QWebEnginePage *page = m_windows->pageFor(m_profile, url))
            request.openIn(page);
        return;
    case WindowRoute::DefaultBrowser:
        // Out of the engine's callback first; only web addresses ever leave.
        if (isWebAddress(url))
            QMetaObject::invokeMethod(this, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
        return;
    case WindowRoute::Refused:
        return;
    }
}

bool WebEngineBrowser::decideNavigation(const QUrl &url)
{
    // Leaving the crash page for the page it names is the agent trying again.
    if (m_crashPageShown && url.scheme() != QLatin1String("data")
        && url != QUrl(QStringLiteral("about:blank"))) {
        m_crashPageShown = false;
        m_restarts.reset();
    }
    return m_events && m_events->beforeNavigate(url.toString());
}

void WebEngineBrowser::reportDocumentComplete(const QString &address)
{
    qCDebug(lcBrowser) << "document complete" << address;
    // The session logic reads the document when this arrives: a completion
    // overtaken on its way by the next document (committed meanwhile) would be
    // judged on that one. A document that is still to commit is told apart by
    // the session's own batches (DomBatch::inDocument).
    const QPointer<QWebEnginePage> page(m_page);
    const QUrl document = shownDocument();
    QMetaObject::invokeMethod(this, [this, address, page, document] {
        if (!page || page != m_page || shownDocument() != document) {
            qCDebug(lcBrowser) << "completion overtaken by another document" << address;
            return;
        }
        if (m_events) m_events->documentComplete(address);
    }, Qt::QueuedConnection);
}

void WebEngineBrowser::reportFrameComplete(const QString &address)
{
    qCDebug(lcBrowser) << "frame complete" << address;
    // Told of only while the document it sits in is still shown.
    const QPointer<QWebEnginePage> page(m_page);
    const QUrl document = shownDocument();
    QMetaObject::invokeMethod(this, [this, address, page, document] {
        if (!page || page != m_page || shownDocument() != document)
            return;
        if (m_events) m_events->frameComplete(address);
    }, Qt::QueuedConnection);
}

// The main document's address; a jump within it (its fragment) makes no other.
QUrl WebEngineBrowser::shownDocument() const
{
    return m_page ? m_page->url().adjusted(QUrl::RemoveFragment) : QUrl();
}

void WebEngineBrowser::reportTitle(const QString &title)
{
    qCDebug(lcBrowser) << "title" << title;
    QMetaObject::invokeMethod(this, [this, title] {
        if (m_events) m_events->titleChange(title);
    }, Qt::QueuedConnection);
}

void WebEngineBrowser::reportConsoleMessage(const QString &detail)
{
    QMetaObject::invokeMethod(this, [this, detail] {
        if (m_events) m_events->consoleMessage(detail);
    }, Qt::QueuedConnection);
}

void WebEngineBrowser::reportLoadFailure(const QUrl &url, const QString &reason)
{
    // The browser's own error page has an address beginning with "res"; the
    // failure reaches the session logic as the navigation to it.
    const QString errorPage = QStringLiteral("res://error/")
        + QString::fromUtf8(QUrl::toPercentEncoding(reason)) + QStringLiteral("#")
        + QString::fromUtf8(url.toEncoded());
    qCDebug(lcBrowser) << "error page for" << url << reason;
    if (m_events)
        m_events->beforeNavigate(errorPage);
}

namespace {

QString terminationReason(int status)
{
    switch (QWebEnginePage::RenderProcessTerminationStatus(status)) {
    case QWebEnginePage::NormalTerminationStatus:
        return QStringLiteral("ended normally");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("ended abnormally");
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("crashed");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("was killed");
    }
    return QStringLiteral("ended (status %1)").arg(status);
}

// Said in the page itself, with the way back: a link to what it showed.
QString crashPageHtml(const QUrl &shown)
{
    const bool reachable = shown.scheme() == QLatin1String("http") || shown.scheme() == QLatin1String("https")
        || shown == QUrl(SettingsPageAddress);
    const QString again = reachable
        ? QStringLiteral("<p><a id='quvaRetry' href=\"%1\">重新加载页面</a>,或使用菜单中的“刷 新”。</p>")
              .arg(QString::fromUtf8(shown.toEncoded()).toHtmlEscaped())
        : QStringLiteral("<p>请使用菜单中的“刷 新”重新加载。</p>");
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>页面已停止</title></head>"
                          "<body style='font-family:sans-serif;font-size:14px;margin:40px'>"
                          "<h3>显示页面的进程反复意外结束</h3>"
                          "<p>客户端已停止自动重新加载,以免页面不停地重新开始。"
                          "在此期间客户等待时不会有提醒。</p>%1</body></html>")
        .arg(again);
}

} // namespace

void WebEngineBrowser::rendererEnded(int status, int exitCode)
{
    qCWarning(lcBrowser).noquote() << "renderer of" << m_page->url().toString() << terminationReason(status)
                                   << "exit code" << exitCode;
    m_rendererGone = true;
    const std::optional<qint64> delay = m_restarts.rendererEnded(m_clock.elapsed());
    if (!delay) {
        qCWarning(lcBrowser) << "renderer ended" << m_restarts.recentEnds() << "times in"
                             << RendererRestartPolicy::WindowMs / 1000 << "s; waiting for the agent";
        QMetaObject::invokeMethod(this, &WebEngineBrowser::showCrashPage, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcBrowser) << "page restarts in" << *delay << "ms";
    m_restartTimer->start(int(*delay));
}

// The old page's script transport does not come back with a new renderer, so
// the page observer would stay silent: a new page on the same profile and
// channel takes its place.
void WebEngineBrowser::replacePage()
{
    BrowserPage *old = m_page;
    m_page = makePage();
    if (m_view)
        m_view->setPage(m_page);
    m_rendererGone = false;
    old->deleteLater();
}

void WebEngineBrowser::restartPage()
{
    const QUrl shown = m_shownUrl;
    replacePage();
    qCDebug(lcBrowser) << "page restarted on" << shown;
    emit pageRestarted();
    if (shown.isEmpty())
        return;
    navigate(shown.toString());
    // The agent hears of it in the page, once it shows again.
    m_sayRestarted = true;
}

void WebEngineBrowser::showCrashPage()
{
    if (m_rendererGone)
        replacePage();
    m_crashPageShown = true;
    m_page->setHtml(crashPageHtml(m_shownUrl), QUrl(QStringLiteral("about:blank")));
    emit rendererCrashLoop();
}

#include "webenginebrowser.moc"
