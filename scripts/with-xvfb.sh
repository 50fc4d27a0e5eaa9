#!/usr/bin/env bash
# Runs a command on a private X server with a window manager (openbox) and a
# tray host (trayer), and returns the command's exit code.
#   scripts/with-xvfb.sh [--screen WxHxD] [--no-tray] [--session-bus] command [args...]
# --no-tray leaves the tray host out, for a desktop without one (the command
# may start its own later). --session-bus starts a private D-Bus session bus
# (nothing of the caller's desktop answers on it) and fails when it cannot;
# without it the command has no session bus at all.
# Everything started here is stopped again when the command ends. For test
# registrations that cannot pass options, the environment does the same:
# WITH_XVFB_TRAY=0 as --no-tray, WITH_XVFB_SCREEN=WxHxD as --screen and
# WITH_XVFB_SESSION_BUS=1 as --session-bus.
set -u

screen=${WITH_XVFB_SCREEN:-1280x1024x24}
tray=${WITH_XVFB_TRAY:-1}
session_bus=${WITH_XVFB_SESSION_BUS:-0}
while [[ $# -gt 0 ]]; do
    case $1 in
    --screen) screen=$2; shift 2 ;;
    --no-tray) tray=0; shift ;;
    --session-bus) session_bus=1; shift ;;
    *) break ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--screen WxHxD] [--no-tray] [--session-bus] command [args...]" >&2
    exit 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/runner-lib.sh"
runner_init with-xvfb

# The server picks a free display number itself and writes it to fd 3.
# -ac: the server only listens on its unix socket, so no cookie is needed.
Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 "$screen" 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
if ! wait_for 100 test -s "$work/display"; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
# Under load the display number can be out before the server answers on it.
if ! wait_for 100 xdpyinfo; then
    echo "with-xvfb: Xvfb does not answer on $DISPLAY" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

# A private session: no desktop bus of the caller, so the tray is the X one.
# Without a bus of its own the address names none that can answer: an unset
# one would let the first D-Bus call (the keyring's) autolaunch a session bus
# over X11, whose services would outlive the command.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

if ((session_bus)); then
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" \
        --print-address=3 3>"$work/bus-address" 2>"$work/dbus.log" &
    pids+=($!)
    if ! wait_for 100 test -s "$work/bus-address"; then
        echo "with-xvfb: no session bus (is dbus-daemon installed?)" >&2
        cat "$work/dbus.log" >&2
        exit 1
    fi
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-address")
fi

# On a loaded machine openbox now and then gives up on a display that has
# just answered; a second start finds it.
wm_ready() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }
wm_started=0
for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    pids+=($wm)
    for ((tries = 100; tries > 0; tries--)); do
        wm_ready && { wm_started=1; break; }
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    ((wm_started)) && break
done
if ((!wm_started)); then
    echo "with-xvfb: openbox did not start" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

if ((tray)); then
    trayer --edge bottom --align right --widthtype request --height 24 \
        --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
    pids+=($!)
    tray_ready() { xdotool search --classname trayer; }
    if ! wait_for 100 tray_ready; then
        echo "with-xvfb: trayer did not start" >&2
        cat "$work/trayer.log" >&2
        exit 1
    fi
fi

"$@"
