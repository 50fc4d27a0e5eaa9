#!/usr/bin/env bash
# Runs a command with a private D-Bus system bus and returns the command's
# exit code: DBUS_SYSTEM_BUS_ADDRESS points at a bus of this runner's own,
# where a test may own the names of system services (org.freedesktop.login1,
# org.freedesktop.NetworkManager) and stand in for them. Nothing of the
# machine's own system bus answers there. The session bus is left as it is.
#   scripts/with-system-bus.sh command [args...]
# A missing dbus-daemon fails the run: the command never runs without the bus.
set -u

if [[ $# -eq 0 ]]; then
    echo "usage: $0 command [args...]" >&2
    exit 2
fi
if ! command -v dbus-daemon >/dev/null; then
    echo "with-system-bus: dbus-daemon is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/runner-lib.sh"
runner_init with-system-bus

start_private_bus system || exit 1
export DBUS_SYSTEM_BUS_ADDRESS=$bus_address

"$@"
