# Shared by the test runners (with-xvfb.sh, with-keyring.sh): a work folder,
# the processes started in it, stopped again in reverse order when the
# runner ends, and a wait for something to become ready.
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
