# Shared by the test runners (with-xvfb.sh, with-keyring.sh,
# with-system-bus.sh): a work folder, the processes started in it, stopped
# again in reverse order when the runner ends, a wait for something to become
# ready, and a D-Bus bus of the runner's own.
# Usage: runner_init NAME (makes $work and sets the traps).

runner_init() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    pids=()
    trap runner_cleanup EXIT
    trap 'exit 130' INT TERM
}

runner_cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$work"
}

wait_for() { # tries, then a command that succeeds once ready
    local tries=$1
    shift
    while ((tries-- > 0)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# A bus of its own configuration (TYPE: session or system): anyone on it may
# own any name, so a test can stand in for a desktop or system service, and
# no service directories, so that nothing is started on demand. Sets
# $bus_address; fails, saying why, when the bus does not come up.
start_private_bus() { # type
    local type=$1
    cat >"$work/$type-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/$type-bus.conf" --nofork --print-address=3 \
        3>"$work/$type-bus-address" 2>"$work/$type-bus.log" &
    pids+=($!)
    if ! wait_for 100 test -s "$work/$type-bus-address"; then
        echo "$(basename "$0"): the $type bus (dbus-daemon) did not start" >&2
        cat "$work/$type-bus.log" >&2
        return 1
    fi
    bus_address=$(head -n1 "$work/$type-bus-address")
}
