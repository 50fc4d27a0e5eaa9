#include "shell/x11activation.h"

#include "shell/shelllog.h"

#include <QGuiApplication>

#ifdef QUVA_HAVE_XCB
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The server's time of now: the time stamp of a property change on a window
// of our own, read on a connection of our own so that Qt's event queue
// neither sees the event nor has to give it up.
xcb_timestamp_t serverTimeOf(const char *display)
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(display, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(c.get()))
        return XCB_CURRENT_TIME;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    if (!screen)
        return XCB_CURRENT_TIME;
    const xcb_window_t window = xcb_generate_id(c.get());
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t name = atom(c.get(), "_QUVA_TIME");
    xcb_change_property(c.get(), XCB_PROP_MODE_APPEND, window, name, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c.get());

    xcb_timestamp_t now = XCB_CURRENT_TIME;
    pollfd fd{xcb_get_file_descriptor(c.get()), POLLIN, 0};
    // A local server answers at once; the bound keeps a dead one from
    // holding the window back.
    for (int tries = 0; tries < 20 && now == XCB_CURRENT_TIME; ++tries) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c.get())) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                now = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
            std::free(event);
        }
        if (now == XCB_CURRENT_TIME && (poll(&fd, 1, 10) < 0 || xcb_connection_has_error(c.get())))
            break;
    }
    xcb_destroy_window(c.get(), window);
    return now;
}

// A request to the window manager about `window` (EWMH client message).
void sendToRoot(xcb_connection_t *c, WId window, const char *type, const std::array<uint32_t, 5> &data)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom(c, type);
    std::copy(data.cbegin(), data.cend(), message.data.data32);
    xcb_send_event(c, false, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

} // namespace

namespace X11Activation {

quint32 serverTime()
{
    return serverTimeOf(qgetenv("DISPLAY").constData());
}

bool activate(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_timestamp_t now = serverTime();
    if (now == XCB_CURRENT_TIME) {
        qCDebug(lcShell) << "no time from the X server; activation left to Qt";
        return false;
    }
    // _NET_ACTIVE_WINDOW from an application (source 1), with the time of
    // the agent's request (EWMH).
    sendToRoot(c, window, "_NET_ACTIVE_WINDOW", {1, now, XCB_WINDOW_NONE, 0, 0});
    return true;
}

void clearDemandsAttention(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // _NET_WM_STATE, remove (0), one property, from an application (EWMH).
    sendToRoot(c, window, "_NET_WM_STATE", {0, atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION"), 0, 1, 0});
}

} // namespace X11Activation

#else

namespace X11Activation {
quint32 serverTime() { return 0; }
bool activate(WId) { return false; }
void clearDemandsAttention(WId) {}
} // namespace X11Activation

#endif
