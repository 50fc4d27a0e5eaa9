/*
 * Sorts addresses and titles into routes and signals by pure functions that keep no state.
 * Navigations and titles are matched as text without regard to case, while server membership is
 * decided on parsed URLs. The title, window and login checks build on isOnServer(), so they share
 * one idea of what the configured server is.
 */
#include "core/sessionroutes.h"

#include "browser/pages/serverpages.h"
#include "browser/pages/settingspage.h"

#include <QUrl>

namespace {

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

} // namespace

NavigationRoute routeNavigation(const QString &address)
{
    // Upper-casing makes both tests ignore case; the first needs only the prefix, the second the
    // whole address.
    const QString upper = address.toUpper();
    if (upper.startsWith(QLatin1String("RES")))
        return NavigationRoute::ErrorPage;
    if (upper == SettingsPage::SubmitAddress.toUpper())
        return NavigationRoute::SubmitSettings;
    return NavigationRoute::Proceed;
}

TitleSignal classifyTitle(const QString &title)
{
    // Only "fresh" is a prefix test, so "Fresh12" counts; the others must match in full.
    const QString t = title.toLower();
    if (t == QLatin1String("quvacheck"))
        return TitleSignal::CaptureLogin;
    if (t.startsWith(QLatin1String("fresh")))
        return TitleSignal::Fresh;
    if (t == QLatin1String("havekf"))
        return TitleSignal::HaveKF;
    if (t == QLatin1String("loginout"))
        return TitleSignal::LoginOut;
    return TitleSignal::Other;
}

bool isOnServer(const QString &address, const QString &baseUrl)
{
    const QUrl server(baseUrl, QUrl::TolerantMode);
    const QUrl page(address, QUrl::TolerantMode);
    if (!server.isValid() || !page.isValid() || server.host().isEmpty())
        return false;
    // QUrl keeps scheme and host in lower case; a port left out is the scheme's own.
    const int port = defaultPort(server.scheme());
    return page.scheme() == server.scheme() && page.host() == server.host()
        && page.port(defaultPort(page.scheme())) == server.port(port);
}

QString serverOrigin(const QString &baseUrl)
{
    const QUrl server(baseUrl, QUrl::TolerantMode);
    if (!server.isValid() || server.host().isEmpty())
        return QString();
    QUrl origin;
    origin.setScheme(server.scheme());
    origin.setHost(server.host());
    // Without a port, port() is -1, which differs from 80, and setPort(-1) leaves the port unset;
    // an explicit 80 on http is dropped.
    if (server.port() != defaultPort(server.scheme()))
        origin.setPort(server.port());
    return origin.toString();
}

TitleSignal routeTitle(const QString &title, const QString &documentAddress, const QString &baseUrl)
{
    // The settings page needs its own test, as it counts whether or not its address lies on the
    // server.
    if (!isSettingsPageAddress(documentAddress) && !isOnServer(documentAddress, baseUrl))
        return TitleSignal::Other;
    return classifyTitle(title);
}

WindowRoute routeWindow(const QString &address, const QString &baseUrl)
{
    const QUrl url(address, QUrl::TolerantMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty())
        return WindowRoute::Refused;
    return isOnServer(address, baseUrl) ? WindowRoute::OwnWindow : WindowRoute::DefaultBrowser;
}

bool isSettingsPageAddress(const QString &address)
{
    return address.toLower() == SettingsPageAddress.toLower();
}

bool isLoginPageAddress(const QString &address)
{
    // Matches the name anywhere in the address, even in a query; isServerLoginPath() is stricter
    // and compares the path alone.
    return address.toLower().contains(ServerPages::LoginPage.toLower());
}

bool isServerLoginPage(const QString &address, const QString &baseUrl)
{
    return isLoginPageAddress(address) && isOnServer(address, baseUrl);
}

bool isServerLoginPath(const QString &address, const QString &baseUrl)
{
    if (!isOnServer(address, baseUrl))
        return false;
    const QUrl url(address, QUrl::TolerantMode);
    // The parts are joined as they stand, so any path prefix in the base address belongs to the
    // expected path.
    const QUrl login(baseUrl + ServerPages::LoginPage, QUrl::TolerantMode);
    return url.path().compare(login.path(), Qt::CaseInsensitive) == 0;
}
