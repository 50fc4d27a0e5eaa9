#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the client.
# Idempotent: only missing packages are installed; uses sudo when not root.
set -euo pipefail

packages=(
    cmake g++ make ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    qt6-webchannel-dev libqt6webenginecore6-bin qt6-qpa-plugins
    libgl-dev libxkbcommon-dev libxcb1-dev
    libcpp-httplib-dev
    # The alert sound: the desktop's sound theme.
    libcanberra-dev
    # The record of customers' waits (Qt SQL's SQLite driver) and the X
    # server's idle time (MIT-SCREEN-SAVER).
    libqt6sql6-sqlite libxss-dev
    # The system keyring for a remembered password; QtKeychain loads libsecret
    # at run time, so it is named here.
    qtkeychain-qt6-dev libsecret-1-0
    # Install and package: the icons' scalable drawing, the desktop's
    # validators, and the dependency lookup of the Debian package (CPack
    # finds the binaries to give dpkg-shlibdeps with file).
    qt6-svg-dev desktop-file-utils appstream dpkg-dev file
    # Qt's own Chinese texts (standard buttons, the engine's menus).
    qt6-translations-l10n
    # Test bed: a real X server with a window manager and a tray host,
    # pointer automation, screenshots, and fonts for the Chinese texts.
    xvfb xauth openbox trayer xdotool x11-utils imagemagick fonts-wqy-microhei
    # Openbox's runner of the autostart entries reads them with PyXDG.
    python3-xdg
    # Two monitors on one X screen (xrandr), and GTK's own file dialog, which
    # Qt shows as the save dialog on GNOME-like desktops.
    x11-xserver-utils qt6-gtk-platformtheme
    # A private session bus with a notification service of the tests' own.
    dbus-daemon python3-dbus python3-gi
    # On that bus, a real Secret Service and its command line.
    dbus-bin gnome-keyring libsecret-tools
    # Chinese input as agents type it: fcitx5 with pinyin, and its Qt 6 frontend.
    fcitx5 fcitx5-frontend-qt6 fcitx5-pinyin
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
