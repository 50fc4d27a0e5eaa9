#pragma once

#include "browser/browser.h"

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

// Whether `address` lies on the configured server: the same scheme, host and
// port as `baseUrl`, whatever the path.
bool isOnServer(const QString &address, const QString &baseUrl);

// The signal a title carries, given the address of the top document that set
// it. Only the server's pages and the client's own settings page send
// signals; from any other document (a site reached through a link) a title
// is only a title.
TitleSignal routeTitle(const QString &title, const QString &documentAddress, const QString &baseUrl);

// Where a window that a page asks for goes: the server's own pages (a chat
// room) open in a window of the client, other web sites in the user's
// browser, and every other scheme nowhere, so that no page can start a
// program of the desktop.
WindowRoute routeWindow(const QString &address, const QString &baseUrl);

bool isSettingsPageAddress(const QString &address);
bool isLoginPageAddress(const QString &address);
