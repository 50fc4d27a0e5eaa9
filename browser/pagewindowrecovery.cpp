/*
 * Reloads a window's page after its renderer process has ended and puts the typed texts back. The
 * page's script reports its fields to draftChanged() over a web channel that is handed on to each
 * new page. When a renderer ends, the restart policy either gives a delay, after which reload()
 * loads the address on a new page, or gives none, and showStopped() offers a link instead. From
 * then until loaded() sees a successful web page, m_restorePending protects the draft and the
 * remembered address.
 */
#include "browser/pagewindowrecovery.h"

#include "browser/resourcetext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

void ShowRestartNotice(QWebEnginePage *page, const QJsonArray &draft, std::function<void(int, int)> done)
{
    static const QString source = resourceText(QStringLiteral(":/browser/page-restored.js"));
    const QJsonObject arguments{
        {QStringLiteral("notice"), QStringLiteral("显示此页面的进程意外结束,页面已重新加载。")},
        {QStringLiteral("restoredNotice"), QStringLiteral("已恢复您之前输入的内容。")},
        {QStringLiteral("missingNotice"), QStringLiteral("以下输入未能放回原处,可从这里复制:")},
        {QStringLiteral("closeLabel"), QStringLiteral("关闭")},
        {QStringLiteral("fields"), draft},
    };
    // The resource is a function expression, called here with one JSON object. The JSON writer
    // quotes the typed texts, so they reach the script as data.
    const QString script = source + QLatin1Char('(')
        + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) + QLatin1Char(')');
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [done](const QVariant &reply) {
        // A reply that is no map gives an empty one, and both counts are 0.
        const QVariantMap counts = reply.toMap();
        if (done)
            done(counts.value(QStringLiteral("restored")).toInt(), counts.value(QStringLiteral("missing")).toInt());
    });
}

PageWindowRecovery::PageWindowRecovery(QWebEngineView *view, PageMaker makePage)
    : QObject(view), m_view(view), m_makePage(std::move(makePage)), m_channel(new QWebChannel(this)),
      m_reloadTimer(new QTimer(this))
{
    m_clock.start();
    // Page scripts find this object under that name and call its public slots, so both names have
    // to match the script.
    m_channel->registerObject(QStringLiteral("quvaDrafts"), this);
    m_reloadTimer->setSingleShot(true);
    connect(m_reloadTimer, &QTimer::timeout, this, &PageWindowRecovery::reload);
    watch(view->page());
}

void PageWindowRecovery::watch(QWebEnginePage *page)
{
    page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // Out of the engine's signal before the page is replaced.
                QMetaObject::invokeMethod(this, [this, page = QPointer<QWebEnginePage>(page), status] {
                    // The page may have been deleted while this call was queued.
                    if (page)
                        rendererEnded(page, int(status));
                }, Qt::QueuedConnection);
            });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) { loaded(page, ok); });
}

void PageWindowRecovery::draftChanged(const QString &report)
{
    // A freshly loaded page has empty fields; its report would overwrite the texts still waiting
    // to go back.
    if (m_restorePending)
        return;
    if (!m_draft.update(report))
        qCDebug(lcBrowser) << "a page window's draft report was not read";
}

void PageWindowRecovery::rendererEnded(QWebEnginePage *page, int status)
{
    // A page already replaced may still report its end; counting it would bring the crash loop
    // nearer.
    if (page != m_view->page())
        return;
    // While a restore is pending, the page may be the stopped notice at about:blank, so the
    // address from before is kept.
    if (!m_restorePending)
        m_url = page->url();
    qCWarning(lcBrowser).noquote() << "renderer of the page window" << m_url.toString() << "ended, status" << status;
    const std::optional<qint64> delay = m_restarts.rendererEnded(m_clock.elapsed());
    if (!delay) {
        showStopped();
        return;
    }
    // Starting the timer again replaces a restart still waiting, so one end never leads to two
    // reloads.
    m_reloadTimer->start(int(*delay));
}

QWebEnginePage *PageWindowRecovery::replacePage()
{
    QWebEnginePage *old = m_view->page();
    QWebEnginePage *fresh = m_makePage(m_view);
    // The new page is watched before it loads anything, so neither its channel nor its first
    // signals are missed. The old one goes only after the view has let go of it.
    watch(fresh);
    m_view->setPage(fresh);
    old->deleteLater();
    return fresh;
}

void PageWindowRecovery::reload()
{
    // Set before the load, so that no report from the new page gets in first.
    m_restorePending = true;
    replacePage()->load(m_url);
}

// The renderer keeps ending: the window waits for the agent, who loads the
// page again from its link; the draft is put back then.
void PageWindowRecovery::showStopped()
{
    m_restorePending = true;
    const QString address = QString::fromUtf8(m_url.toEncoded()).toHtmlEscaped();
    replacePage()->setHtml(
        QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>页面已停止</title></head>"
                       "<body style='font-family:sans-serif;font-size:14px;margin:40px'>"
                       "<h3>显示页面的进程反复意外结束</h3><p>客户端已停止自动重新加载此窗口。"
                       "您输入的内容仍保留着,页面加载后会放回原处。</p>"
                       "<p><a id='quvaRetry' href=\"%1\">重新加载页面</a></p></body></html>")
            .arg(address),
        QUrl(QStringLiteral("about:blank")));
}

void PageWindowRecovery::loaded(QWebEnginePage *page, bool ok)
{
    // The stopped notice also finishes loading, at about:blank. It and failed loads leave the flag
    // set, and the draft waits for the next web page.
    const QString scheme = page->url().scheme();
    if (!m_restorePending || page != m_view->page() || !ok
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    // Reports change the draft again from here on; its size and texts are taken at once, before
    // one can arrive.
    m_restorePending = false;
    const int kept = int(m_draft.fields().size());
    ShowRestartNotice(page, m_draft.toJson(), [kept](int restored, int missing) {
        qCInfo(lcBrowser) << "page window loaded again;" << restored << "of" << kept << "typed fields put back,"
                          << missing << "shown to copy";
    });
}
