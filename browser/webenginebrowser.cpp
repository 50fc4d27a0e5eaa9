#include "browser/webenginebrowser.h"

#include "browser/resourcetext.h"

#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMenu>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

// QtFatalMsg as the threshold keeps every level silent until a rule enables it.
Q_LOGGING_CATEGORY(lcBrowser, "quva.browser", QtFatalMsg)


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

bool isAborted(const QWebEngineLoadingInfo &info)
{
    // A load that was cancelled or replaced by the next navigation is not a failure.
    return info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain
        || info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain
        || (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain && info.errorCode() == -3);
}

// The engine's entries that make sense on an agent's page. Back would drop
// the console for the login page and stop all monitoring; Reload, Save page
// and View page source are of no use to an agent.
constexpr QWebEnginePage::WebAction PageMenuActions[] = {
    QWebEnginePage::Cut, QWebEnginePage::Copy, QWebEnginePage::Paste,
    QWebEnginePage::SelectAll, QWebEnginePage::CopyLinkToClipboard,
};

// A view whose right-click menu offers only PageMenuActions, of those the
// engine would offer where the agent clicked.
class PageView : public QWebEngineView
{
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu *menu = createStandardContextMenu();
        keepPageMenuActions(menu);
        if (menu->actions().isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    void keepPageMenuActions(QMenu *menu) const
    {
        QList<QAction *> allowed;
        for (QWebEnginePage::WebAction action : PageMenuActions)
            allowed << page()->action(action);
        const QList<QAction *> offered = menu->actions();
        for (QAction *action : offered)
            menu->removeAction(action);
        // Separators only between the entries that stay.
        bool separatorDue = false;
        for (QAction *action : offered) {
            if (action->isSeparator()) {
                separatorDue = !menu->actions().isEmpty();
            } else if (allowed.contains(action)) {
                if (separatorDue)
                    menu->addSeparator();
                separatorDue = false;
                menu->addAction(action);
            }
        }
    }
};

} // namespace

// The page's end of the client's script world: reports titles and frames.
class PageBridge : public QObject
{
    Q_OBJECT
public:
    explicit PageBridge(WebEngineBrowser *owner) : QObject(owner), m_owner(owner) {}
public slots:
    void titleAssigned(const QString &title) { m_owner->reportTitle(title); }
    void frameLoaded(const QString &address) { m_owner->reportDocumentComplete(address); }
private:
    WebEngineBrowser *m_owner;
};

class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(QWebEngineProfile *profile, WebEngineBrowser *owner, bool allowPopups)
        : QWebEnginePage(profile, owner), m_owner(owner), m_allowPopups(allowPopups) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return !m_owner->decideNavigation(url);
    }

    // Windows the console opens (a chat room) are separate browser windows.
    QWebEnginePage *createWindow(WebWindowType) override
    {
        if (!m_allowPopups)
            return nullptr;
        auto *view = new PageView;
        view->setAttribute(Qt::WA_DeleteOnClose);
        auto *page = new QWebEnginePage(profile(), view);
        view->setPage(page);
        connect(page, &QWebEnginePage::geometryChangeRequested, view,
                [view](const QRect &geometry) { view->setGeometry(geometry); });
        connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
        connect(page, &QWebEnginePage::titleChanged, view, &QWidget::setWindowTitle);
        view->resize(800, 600);
        view->show();
        return page;
    }

    void javaScriptAlert(const QUrl &origin, const QString &text) override
    {
        if (auto *dialogs = m_owner->scriptDialogs())
            dialogs->alert(text);
        else
            QWebEnginePage::javaScriptAlert(origin, text);
    }

    bool javaScriptConfirm(const QUrl &origin, const QString &text) override
    {
        if (auto *dialogs = m_owner->scriptDialogs())
            return dialogs->confirm(text);
        return QWebEnginePage::javaScriptConfirm(origin, text);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                  int line, const QString &source) override
    {
        qCDebug(lcBrowser).noquote() << "console:" << source << line << message;
    }

private:
    WebEngineBrowser *m_owner;
    bool m_allowPopups;
};

BrowserSession::BrowserSession(QObject *parent)
    : QObject(parent), m_profile(new QWebEngineProfile(QStringLiteral("QuvaKF"), this))
{
    m_profile->installUrlSchemeHandler("event", new RefusingSchemeHandler(m_profile));
    // The engine would derive "zh" from the Chinese locale; the server's pages
    // and navigator.language get the full tag.
    m_profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));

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
    : QObject(parent)
{
    const bool visible = kind == Kind::Visible;
    m_page = new BrowserPage(session->profile(), this, visible);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("quvaBridge"), new PageBridge(this));
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    if (visible) {
        m_view = new PageView;
        m_view->setPage(m_page);
    }

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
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
}

WebEngineBrowser::~WebEngineBrowser()
{
    // The page goes before its view and long before the profile.
    delete m_page;
    delete m_view;
}

QWidget *WebEngineBrowser::view() const { return m_view; }
QWebEnginePage *WebEngineBrowser::page() const { return m_page; }

void WebEngineBrowser::navigate(const QString &address)
{
    qCDebug(lcBrowser) << "navigate" << address;
    if (address.compare(QLatin1String("about:blank1"), Qt::CaseInsensitive) == 0) {
        m_page->setHtml(QString(), QUrl(QStringLiteral("about:blank1")));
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
    m_page->load(url);
}

void WebEngineBrowser::refresh()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

QString WebEngineBrowser::currentAddress() const
{
    return m_page->url().toString();
}

void WebEngineBrowser::run(const DomBatch &batch, DomCallback done)
{
    const QString script = domRunnerSource() + QLatin1Char('(')
        + QString::fromUtf8(QJsonDocument(batch.steps()).toJson(QJsonDocument::Compact)) + QLatin1Char(')');
    const quint32 world = batch.needsPageWorld() ? QWebEngineScript::MainWorld
                                                 : QWebEngineScript::ApplicationWorld;
    QPointer<WebEngineBrowser> self(this);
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
        }
        // Leave the engine's callback before anything can open a message box.
        QMetaObject::invokeMethod(self, [done, result] { if (done) done(result); }, Qt::QueuedConnection);
    });
}

bool WebEngineBrowser::decideNavigation(const QUrl &url)
{
    return m_events && m_events->beforeNavigate(url.toString());
}

void WebEngineBrowser::reportDocumentComplete(const QString &address)
{
    qCDebug(lcBrowser) << "document complete" << address;
    QMetaObject::invokeMethod(this, [this, address] {
        if (m_events) m_events->documentComplete(address);
    }, Qt::QueuedConnection);
}

void WebEngineBrowser::reportTitle(const QString &title)
{
    qCDebug(lcBrowser) << "title" << title;
    QMetaObject::invokeMethod(this, [this, title] {
        if (m_events) m_events->titleChange(title);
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

#include "webenginebrowser.moc"
