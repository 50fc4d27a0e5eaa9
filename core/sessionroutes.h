#pragma once

#include <QString>

// How the session controller reads addresses and titles.

enum class NavigationRoute {
    Proceed,        // every ordinary navigation
    ErrorPage,      // the browser's own error page ("res..."): cancel, back to settings
    SubmitSettings, // "EVENT:REG", the settings page's submit
};
NavigationRoute routeNavigation(const QString &address);

// Titles the pages use as one-way messages, tested in this order.
enum class TitleSignal {
    CaptureLogin, // "quvacheck"
    Fresh,        // begins with "fresh"
    HaveKF,       // "havekf": a customer waits
    LoginOut,     // "loginout"
    Other,        // anything else stops the attention signal
};
TitleSignal classifyTitle(const QString &title);

bool isSettingsPageAddress(const QString &address);
bool isLoginPageAddress(const QString &address);
