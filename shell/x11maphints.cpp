/*
 * Edits two window properties over the X connection Qt already has, so that the next map of a
 * window starts normal and without focus. Both setters look up that connection, read what is set
 * on the window, write the changed values back and flush. They return without effect where there
 * is no xcb connection, and a build without QUVA_HAVE_XCB has only empty versions. Since a window
 * manager reads these hints as it takes the window on, call the setters before mapping.
 */
#include "shell/x11maphints.h"

#include <QGuiApplication>

#ifdef QUVA_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a property, empty where it is not set.
std::vector<uint32_t> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // The length of 64 counts 32-bit units, so at most 256 bytes are read.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, 64), nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: a full WM_HINTS of 36 bytes gives 9 values.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

namespace X11MapHints {

bool available()
{
    return connection() != nullptr;
}

void setStartsNormal(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // WM_HINTS: flags, input, initial_state, ... (ICCCM 4.1.2.4).
    constexpr uint32_t StateHint = 1u << 1;
    constexpr uint32_t NormalState = 1;
    std::vector<uint32_t> hints = property(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    // WM_HINTS has nine fields. Padding with zeros makes index 2 valid even where the property was
    // not set, and zero flags mark the other fields as unset.
    hints.resize(std::max<size_t>(hints.size(), 9), 0);
    // Only this bit is added, so the input, icon and group hints already there stay in force.
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints.size()), hints.data());
    xcb_flush(c);
}

void setNoUserTime(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // Qt keeps the time on a separate window where the window manager
    // supports that; the window manager then reads it only there.
    xcb_window_t timeWindow = xcb_window_t(window);
    const std::vector<uint32_t> named =
        property(c, timeWindow, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    // Without a separate time window the property goes on the window itself.
    if (!named.empty() && named[0] != XCB_WINDOW_NONE)
        timeWindow = named[0];
    const uint32_t never = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, timeWindow, atom(c, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL,
                        32, 1, &never);
    xcb_flush(c);
}

} // namespace X11MapHints

#else

namespace X11MapHints {
bool available() { return false; }
void setStartsNormal(WId) {}
void setNoUserTime(WId) {}
} // namespace X11MapHints

#endif
