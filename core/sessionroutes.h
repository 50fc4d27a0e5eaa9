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

// The server of `baseUrl` as isOnServer() tells servers apart: scheme, host
// and a port other than the scheme's own ("http://chat.example:8080"); empty
// for an address without a host.
QString serverOrigin(const QString &baseUrl);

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

// The login page as the client fills it and reads it back: a document of the
// configured server whose address names the login page. The same name on
// any other host is that host's page, and gets nothing of the agent's.
bool isServerLoginPage(const QString &address, const QString &baseUrl);

// The configured server's login page itself (its path, whatever the query):
// where the server sends a request whose session it no longer knows.
bool isServerLoginPath(const QString &address, const QString &baseUrl);
