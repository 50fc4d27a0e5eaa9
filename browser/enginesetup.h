#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Prepares the web engine; must run before the application object exists.
// Registers the pseudo-scheme of the settings page's submit ("EVENT:REG"),
// so that its navigation reaches the client instead of being blocked, adds
// the client's Chromium switches to the user's own, and turns the engine's
// sandbox off when, and only when, running as root (the engine refuses to
// start as root otherwise).
void prepareWebEngine();

// The Chromium switches the client needs. Without them the engine treats a
// page in a hidden, minimized or covered window as a background page and
// stretches its timers (to a second at once, to a minute after about five
// minutes), so the console would hear of a waiting customer up to a minute late.
QByteArrayList clientChromiumFlags();

// The user's QTWEBENGINE_CHROMIUM_FLAGS followed by each of `clientFlags`
// whose switch the user has not set himself (the user's value wins; a switch
// is never given twice). The user's switches keep their text and order.
QByteArray mergeChromiumFlags(const QByteArray &userFlags, const QByteArrayList &clientFlags);
