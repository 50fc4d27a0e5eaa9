#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with a real Secret Service
# (gnome-keyring, its login keyring unlocked), and returns the command's exit
# code. The keyring's files live in a temporary folder: the caller's own
# keyring is never touched.
#   scripts/with-keyring.sh [--no-secret-service] command [args...]
# --no-secret-service starts the bus alone, for a desktop without a keyring:
# nothing on it owns or can start org.freedesktop.secrets.
# A missing tool fails the run: the command never runs without what it asked for.
set -u

secrets=1
while [[ $# -gt 0 ]]; do
    case $1 in
    --no-secret-service) secrets=0; shift ;;
    *) break ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--no-secret-service] command [args...]" >&2
    exit 2
fi
for tool in dbus-daemon dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "with-keyring: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

source "$(dirname "${BASH_SOURCE[0]}")/runner-lib.sh"
runner_init with-keyring

# Nothing is started on demand on this bus: the system's gnome-keyring would come up locked.
start_private_bus session || exit 1
export DBUS_SESSION_BUS_ADDRESS=$bus_address

# The keyring daemon and the programs under test find their files here.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

if ((secrets)); then
    # --unlock reads the login keyring's password from standard input and
    # creates that keyring unlocked, so no prompt is ever needed.
    printf '%s' "keyring-of-the-test" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
    pids+=($!)
    owned() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"
    }
    if ! wait_for 100 owned; then
        echo "with-keyring: gnome-keyring-daemon did not take org.freedesktop.secrets" >&2
        cat "$work/keyring.log" >&2
        exit 1
    fi
fi

"$@"
