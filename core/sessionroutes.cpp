#include "core/sessionroutes.h"

NavigationRoute routeNavigation(const QString &address)
{
    const QString upper = address.toUpper();
    if (upper.startsWith(QLatin1String("RES")))
        return NavigationRoute::ErrorPage;
    if (upper == QLatin1String("EVENT:REG"))
        return NavigationRoute::SubmitSettings;
    return NavigationRoute::Proceed;
}

TitleSignal classifyTitle(const QString &title)
{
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

bool isSettingsPageAddress(const QString &address)
{
    return address.toLower() == QLatin1String("about:blank1");
}

bool isLoginPageAddress(const QString &address)
{
    return address.toLower().contains(QLatin1String("login.asp"));
}
