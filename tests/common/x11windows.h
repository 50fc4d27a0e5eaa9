#pragma once

// What the X server and its window manager hold about the client's windows:
// the managed windows of a process, the caption the window manager shows
// (_NET_WM_NAME), mapping changes, and the window manager's close request.
// A connection of its own, apart from any Qt may have. Header-only; link xcb.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>

class X11Windows
{
public:
    X11Windows() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~X11Windows() { xcb_disconnect(m_connection); }
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    bool isOpen() const { return m_root != XCB_WINDOW_NONE; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The raw value of a property, empty when the window has none.
    QByteArray property(xcb_window_t window, const char *name, xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY)
    {
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 1 << 16), nullptr);
        QByteArray value;
        if (reply && reply->format != 0)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // The caption the window manager shows for the window.
    QString caption(xcb_window_t window)
    {
        return QString::fromUtf8(property(window, "_NET_WM_NAME", atom("UTF8_STRING")));
    }

    qint64 pid(xcb_window_t window)
    {
        const QByteArray value = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        return value.size() == 4 ? *reinterpret_cast<const quint32 *>(value.constData()) : -1;
    }

    // The windows the window manager manages (mapped ones), oldest first.
    QList<xcb_window_t> managedWindows()
    {
        const QByteArray value = property(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
        QList<xcb_window_t> windows;
        for (qsizetype i = 0; i + 4 <= value.size(); i += 4)
            windows << *reinterpret_cast<const xcb_window_t *>(value.constData() + i);
        return windows;
    }

    QList<xcb_window_t> managedWindowsOf(qint64 processId)
    {
        QList<xcb_window_t> windows;
        for (xcb_window_t window : managedWindows()) {
            if (pid(window) == processId)
                windows << window;
        }
        return windows;
    }

    // The managed window of the process with this caption, or XCB_WINDOW_NONE.
    xcb_window_t findByCaption(qint64 processId, const QString &text)
    {
        for (xcb_window_t window : managedWindowsOf(processId)) {
            if (caption(window) == text)
                return window;
        }
        return XCB_WINDOW_NONE;
    }

    // The managed windows from the bottom of the stack to the top (the
    // window manager's _NET_CLIENT_LIST_STACKING).
    QList<xcb_window_t> stacking()
    {
        const QByteArray value = property(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        QList<xcb_window_t> windows;
        for (qsizetype i = 0; i + 4 <= value.size(); i += 4)
            windows << *reinterpret_cast<const xcb_window_t *>(value.constData() + i);
        return windows;
    }

    // Whether the window is mapped and all its ancestors are: shown on the screen.
    bool isViewable(xcb_window_t window)
    {
        auto *reply = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window),
                                                      nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The window manager's close request, as the title bar's close button sends it.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    // From now on map and unmap changes of the window are recorded by poll().
    void watch(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    struct Mapping { bool mapped = false; qint64 atMs = -1; };

    // Reads the events that arrived; returns the last mapping change of a
    // watched window, stamped with `clock` when it was read (atMs -1: none).
    Mapping poll(xcb_window_t window, const QElapsedTimer &clock)
    {
        Mapping last;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && reinterpret_cast<xcb_map_notify_event_t *>(event)->window == window)
                last = {true, clock.elapsed()};
            else if (type == XCB_UNMAP_NOTIFY && reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window == window)
                last = {false, clock.elapsed()};
            std::free(event);
        }
        return last;
    }

    // Waits, polling every millisecond, for the window to become mapped or
    // unmapped; the time it was seen, or -1 after `timeoutMs`.
    qint64 waitForMapping(xcb_window_t window, bool mapped, const QElapsedTimer &clock, int timeoutMs)
    {
        const qint64 end = clock.elapsed() + timeoutMs;
        while (clock.elapsed() < end) {
            const Mapping change = poll(window, clock);
            if (change.atMs >= 0 && change.mapped == mapped)
                return change.atMs;
            QThread::msleep(1);
        }
        return -1;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};
