#pragma once

#include "browser/dombatch.h"

#include <QString>
#include <functional>

// The address of the client's own settings page: navigating there loads an
// empty local document, with no network, into which the page is written.
inline const QString SettingsPageAddress = QStringLiteral("about:blank1");

// Where a window that a page opens (a link with a target, window.open) goes.
enum class WindowRoute {
    OwnWindow,      // a browser window of the client
    DefaultBrowser, // the user's default web browser
    Refused,        // nowhere: no window, no program started
};

// What the session logic receives from the embedded browser `WB1`.
class BrowserEvents
{
public:
    virtual ~BrowserEvents() = default;
    // A load of the top document has completed.
    virtual void documentComplete(const QString &address) = 0;
    // A frame inside the top document has loaded `address`. A frame is the
    // page's own business: it never stands for the page it sits in.
    virtual void frameComplete(const QString &address) { Q_UNUSED(address); }
    // A navigation of the top document is about to start (a frame's own
    // navigations proceed untouched); returning true cancels it. Runs inside
    // the engine's decision, so it must only decide: actions are queued.
    // A failed main-document load arrives here as the browser's own error page,
    // an address beginning with "res".
    virtual bool beforeNavigate(const QString &address) = 0;
    // The page set its title; a repeat of the same title arrives again.
    virtual void titleChange(const QString &title) = 0;
    // The main document sent the console's message (its JSON text, unread):
    // one at the end of each of the console's cycles.
    virtual void consoleMessage(const QString &detail) { Q_UNUSED(detail); }
    // A window the client opened for a page has loaded `address`; true has
    // the client close it (the page went where that window is of no use).
    virtual bool windowComplete(const QString &address)
    {
        Q_UNUSED(address);
        return false;
    }
    // The page asks for a new window on `address`; with no one to decide,
    // it opens nowhere.
    virtual WindowRoute newWindow(const QString &address)
    {
        Q_UNUSED(address);
        return WindowRoute::Refused;
    }
};

// The page's own alert and confirmation boxes; tests answer them here.
class ScriptDialogs
{
public:
    virtual ~ScriptDialogs() = default;
    virtual void alert(const QString &text) = 0;
    virtual bool confirm(const QString &text) = 0;
};

// The embedded browser as the session logic uses it. Results and events are
// delivered from the event loop, never from inside an engine callback.
class Browser
{
public:
    using DomCallback = std::function<void(const DomResult &)>;

    virtual ~Browser() = default;
    virtual void navigate(const QString &address) = 0;
    virtual void refresh() = 0;
    virtual QString currentAddress() const = 0;
    virtual void run(const DomBatch &batch, DomCallback done = {}) = 0;
    virtual void setEvents(BrowserEvents *events) = 0;
};
