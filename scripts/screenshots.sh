#!/usr/bin/env bash
# Screenshots of the client's window in each mode, on a private X server with
# openbox and a tray host (see with-xvfb.sh).
#   scripts/screenshots.sh OUTDIR PROGRAM [ARGS...]
# The window is found by its title (WINDOW_NAME, default the product title)
# and driven like a user would: caption buttons, title bar, menus, tray icon.
# A second pass runs at twice the pixel ratio (QT_SCALE_FACTOR=2) for the
# title bar's close-ups. Exit code 0 when every step found what it expected.
set -u

here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
    if [[ $# -lt 2 ]]; then
        echo "usage: $0 OUTDIR PROGRAM [ARGS...]" >&2
        exit 2
    fi
    out=$1
    shift
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    "$here/with-xvfb.sh" --screen 1280x1024x24 "$0" --inside 1 "$out" "$@" || exit $?
    "$here/with-xvfb.sh" --screen 2560x2048x24 "$0" --inside 2 "$out" "$@" || exit $?
    echo "screenshots in $out"
    exit 0
fi

shift
scale=$1
out=$2
shift 2
name=${WINDOW_NAME:-Quva在线客服系统}
status=0
pid=

fail() {
    echo "screenshots: $*" >&2
    status=1
}
stop_program() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=
    fi
}
trap stop_program EXIT

shot() { # file name without extension
    sleep 0.6
    import -window root "$out/$1.png" || fail "import $1"
}

window_id() {
    xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n1
}

wait_for_window() {
    local i
    for i in $(seq 100); do
        id=$(window_id)
        [[ -n $id ]] && return 0
        sleep 0.1
    done
    return 1
}

# Window geometry into X Y WIDTH HEIGHT (device pixels).
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$id")"
}

# Centre of caption button i, from the frame's layout in form units: the
# first button's left is ScaleWidth - 1800, the others follow at +480, +465
# and -960 (1 unit = 1.0516665/15 px across). Pictures are 32, 33, 43 and
# 20 px wide, 16, 16, 16 and 20 px high.
button_centre() {
    geometry
    awk -v x="$X" -v y="$Y" -v w="$WIDTH" -v s="$scale" -v i="$1" 'BEGIN {
        k = 1.0516665 / 15; sw = w / s / k
        split("0 480 945 -960", off, " "); split("32 33 43 20", bw, " "); split("16 16 16 20", bh, " ")
        left = int((sw - 1800 + off[i + 1]) * k + 0.5)
        printf "%d %d\n", x + (left + bw[i + 1] / 2) * s, y + bh[i + 1] / 2 * s
    }'
}

click_button() {
    local pos
    pos=$(button_centre "$1")
    xdotool mousemove $pos sleep 0.2 click 1
}

title_point() {
    geometry
    echo "$((X + 400 * scale)) $((Y + 22 * scale))"
}

if [[ $scale == 2 ]]; then
    export QT_SCALE_FACTOR=2
fi
"$@" &
pid=$!
wait_for_window || { fail "no window named $name"; exit 1; }
sleep 1.5

if [[ $scale == 2 ]]; then
    geometry
    xdotool mousemove $(button_centre 1)
    shot titlebar-2x-full
    convert "$out/titlebar-2x-full.png" -crop "${WIDTH}x$((40 * scale))+$X+$Y" +repage "$out/22-titlebar-at-2x.png"
    rm -f "$out/titlebar-2x-full.png"
    exit $status
fi

geometry
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
shot 01-normal
convert "$out/01-normal.png" -crop "${WIDTH}x40+$X+$Y" +repage -scale 200% "$out/02-titlebar-zoomed.png"

xdotool mousemove $(button_centre 2)
shot 03-hover-hide-button
convert "$out/03-hover-hide-button.png" -crop "${WIDTH}x40+$X+$Y" +repage -scale 200% "$out/03-hover-hide-button-zoomed.png"

click_button 3
shot 04-main-menu
xdotool key Escape
sleep 0.3

xdotool mousemove $(title_point) sleep 0.2 click 3
shot 05-tray-menu-from-title
xdotool key Escape
sleep 0.3

click_button 1
shot 06-maximized
click_button 1
shot 07-restored

click_button 0
shot 08-minimized
[[ -z $(window_id) ]] || fail "window still visible after minimize"
xdotool windowactivate "$id" 2>/dev/null
shot 09-restored-from-taskbar
[[ -n $(window_id) ]] || fail "window not back after the taskbar restore"

click_button 2
shot 10-hidden
[[ -z $(window_id) ]] || fail "window still visible after hide"

# with-xvfb.sh puts the tray host at the bottom right; the client's icon is
# its only one.
read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)
tray_x=$((SCREEN_W - 12))
tray_y=$((SCREEN_H - 12))
xdotool mousemove $tray_x $tray_y sleep 0.2 click 3
shot 11-tray-menu-from-icon
xdotool key Escape
sleep 0.3
xdotool mousemove $tray_x $tray_y sleep 0.2 click 1
shot 12-back-from-tray
[[ -n $(window_id) ]] || fail "window not back after the tray click"
exit $status
