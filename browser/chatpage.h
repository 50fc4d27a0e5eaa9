#pragma once

#include "browser/pagedialogs.h"

#include <QString>
#include <QUrl>

// The page of a window that a page of the server opens (a chat room). A
// link there that leads nowhere (the server answers 4xx or 5xx, or cannot
// be reached) shows a page of the client's own in its place, in Chinese,
// with the address, the reason and the way back to the chat, which the
// window's history still holds.
class ChatPage : public DialogPage
{
    Q_OBJECT
public:
    ChatPage(QWebEngineProfile *profile, PageDialogs *dialogs, QObject *parent = nullptr);

    // The addresses of the error page's two links.
    static QUrl backAddress();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void showErrorPage(const QUrl &url, const QString &reason);
    // The last page before the failed one that is not itself an error.
    int chatHistoryIndex() const;

    QUrl m_failedUrl;
};

// Why an address could not be shown, in Chinese, from the engine's error
// domain (QWebEngineLoadingInfo::ErrorDomain) and code.
QString chatLoadErrorReason(int errorDomain, int errorCode);

// The client's own error page for `url`: escaped address and reason, a
// retry link, and the way back when there is a chat page to go back to.
QString chatErrorPageHtml(const QUrl &url, const QString &reason, bool canGoBack);
