/*
 * Puts a local error page in place of a web page that failed to load, and leads back to an earlier
 * page in the window's history. A failure reported by loadingChanged is filtered, turned into a
 * Chinese reason and passed through a zero timer to showErrorPage, which records the address and
 * then builds the HTML. The back link is an address that acceptNavigationRequest catches and
 * answers with a history jump. Both halves rely on m_failedUrl, which chatHistoryIndex skips when
 * the link is offered and when it is followed.
 */
#include "browser/chatpage.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace {

// The error page is a local document (so that it may go to this address);
// the client takes the navigation and goes back in the history instead.
const QString BackAddress = QStringLiteral("event:chat-back");

bool isErrorPage(const QUrl &url)
{
    // Goes by the scheme alone, so any data: or about: document counts, a plain about:blank
    // included.
    return url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about");
}

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QString httpStatusText(int status)
{
    switch (status) {
    case 400: return QStringLiteral("请求有误");
    case 401: return QStringLiteral("需要登录");
    case 403: return QStringLiteral("禁止访问");
    case 404: return QStringLiteral("服务器上没有这个页面或文件");
    case 408: return QStringLiteral("请求超时");
    case 410: return QStringLiteral("页面或文件已被删除");
    case 500: return QStringLiteral("服务器内部错误");
    case 502: return QStringLiteral("网关错误");
    case 503: return QStringLiteral("服务器暂时无法使用");
    case 504: return QStringLiteral("网关超时");
    }
    // Codes without a text of their own split at 500: 505 reads as a server error, 418 as a
    // request the server refused.
    return status >= 500 ? QStringLiteral("服务器出错") : QStringLiteral("请求被服务器拒绝");
}

} // namespace

QString chatLoadErrorReason(int errorDomain, int errorCode)
{
    switch (QWebEngineLoadingInfo::ErrorDomain(errorDomain)) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("服务器返回 %1:%2").arg(errorCode).arg(httpStatusText(errorCode));
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return QStringLiteral("找不到服务器(域名无法解析)");
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("服务器的证书有问题");
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        // A code not listed here leaves the inner switch and gets the general network text with
        // its number, so -109 still shows as 代码 -109.
        switch (errorCode) {
        case -102: return QStringLiteral("无法连接服务器(连接被拒绝)");
        case -7:
        case -118: return QStringLiteral("连接服务器超时");
        case -100:
        case -101: return QStringLiteral("与服务器的连接意外断开");
        case -105: return QStringLiteral("找不到服务器(域名无法解析)");
        case -106: return QStringLiteral("网络不通");
        }
        return QStringLiteral("网络错误(代码 %1)").arg(errorCode);
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return QStringLiteral("服务器的回答无法使用(代码 %1)").arg(errorCode);
    default:
        break;
    }
    return QStringLiteral("页面无法打开(代码 %1)").arg(errorCode);
}

QString chatErrorPageHtml(const QUrl &url, const QString &reason, bool canGoBack)
{
    const QString address = url.toDisplayString().toHtmlEscaped();
    // The link keeps the percent-encoded form so that a retry asks for the same address; the
    // display form above is for reading and leaves out a password.
    const QString retry = QString::fromUtf8(url.toEncoded()).toHtmlEscaped();
    const QString back = canGoBack
        ? QStringLiteral("<a id='quvaBack' href='%1'>返回聊天</a>　").arg(BackAddress)
        : QString();
    // One arg call with four strings fills the markers in a single pass, so a "%20" inside the
    // address is not taken for a marker, as it could be with chained calls. The retry href needs
    // its double quotes, because toHtmlEscaped does not escape single ones.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>页面无法打开</title></head>"
                          "<body style='font-family:sans-serif;font-size:14px;margin:40px'>"
                          "<h3>页面无法打开</h3>"
                          "<p>地址:<span id='quvaAddress' style='word-break:break-all'>%1</span></p>"
                          "<p>原因:<span id='quvaReason'>%2</span></p>"
                          "<p>%3<a id='quvaRetry' href=\"%4\">重试</a></p></body></html>")
        .arg(address, reason.toHtmlEscaped(), back, retry);
}

ChatPage::ChatPage(QWebEngineProfile *profile, PageDialogs *dialogs, QObject *parent)
    : DialogPage(profile, dialogs, parent)
{
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // Failures of data: and about: documents stop here, so a failing error page cannot call up
        // another one.
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || !isWebAddress(info.url()))
            return;
        // Cancelled or overtaken by the next navigation (a download is one): no error.
        if (info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain
            || info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain
            || (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain && info.errorCode() == -3))
            return;
        // Copied out because the lambda runs after this signal has returned, when info can no
        // longer be used.
        const QUrl url = info.url();
        const QString reason = chatLoadErrorReason(int(info.errorDomain()), info.errorCode());
        qCDebug(lcBrowser) << "chat window could not show" << url << info.errorDomain() << info.errorCode();
        // From the event loop: a new document cannot start inside the report of the last.
        QTimer::singleShot(0, this, [this, url, reason] { showErrorPage(url, reason); });
    });
}

QUrl ChatPage::backAddress()
{
    return QUrl(BackAddress);
}

int ChatPage::chatHistoryIndex() const
{
    const QWebEngineHistory *entries = history();
    // Walks back from the entry before the current one. With the chat at 0, the failed address at
    // 1 and the current entry at 2, it skips 1 and returns 0. On the first entry the loop does not
    // run and the result is -1.
    for (int i = entries->currentItemIndex() - 1; i >= 0; --i) {
        const QUrl url = entries->itemAt(i).url();
        if (isWebAddress(url) && url != m_failedUrl)
            return i;
    }
    return -1;
}

void ChatPage::showErrorPage(const QUrl &url, const QString &reason)
{
    // Only while the failed address is still the one shown.
    if (url.adjusted(QUrl::RemoveFragment) != this->url().adjusted(QUrl::RemoveFragment) && !isErrorPage(this->url()))
        return;
    // Must be set before the next line, where chatHistoryIndex reads it to decide whether the page
    // gets a back link.
    m_failedUrl = url;
    setHtml(chatErrorPageHtml(url, reason, chatHistoryIndex() >= 0), QUrl(QStringLiteral("about:blank")));
}

bool ChatPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (url == backAddress()) {
        if (isMainFrame && isErrorPage(this->url())) {
            const int chat = chatHistoryIndex();
            // The jump waits for the event loop because this call is still deciding a navigation.
            // The history may change meanwhile, so the index is checked against its count again.
            QTimer::singleShot(0, this, [this, chat] {
                QWebEngineHistory *entries = history();
                if (chat >= 0 && chat < entries->count())
                    entries->goToItem(entries->itemAt(chat));
            });
        }
        // Refused in every case, also from a frame or an ordinary page, so the engine never tries
        // to load this address.
        return false;
    }
    return DialogPage::acceptNavigationRequest(url, type, isMainFrame);
}
