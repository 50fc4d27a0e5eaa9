/*
 * Checks an address before a LinkOpener gets it and reports through the inform callback when it
 * was refused or could not be opened.
 */
#include "shell/linkopener.h"

#include "shell/productnames.h"
#include "shell/shelllog.h"

#include <QDesktopServices>

bool DesktopLinkOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void OpenLink(const QString &address, LinkOpener &opener, const InformFunction &inform)
{
    const QUrl url(address, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    bool opened = false;
    if (url.isValid() && web && !url.host().isEmpty())
        opened = opener.openUrl(url);
    else
        qCWarning(lcShell) << "not a web address, not opened:" << address;
    if (!opened && inform)
        inform(QStringLiteral("调用浏览器错误！请自己打开网站:") + address, ProductNames::ShortName);
}
