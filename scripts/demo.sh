#!/usr/bin/env bash
# Installs what is missing, builds the client and the demo web system, starts
# the demo system on loopback and the client pointed at it. The client keeps
# its settings and browser data under build/demo-home, never in the user's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUVA_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" --target quva-client quva-demo-server

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No desktop session (DISPLAY or WAYLAND_DISPLAY) to show the client on." >&2
    exit 1
fi

home="$build/demo-home"
mkdir -p "$home"/{config,data,cache,runtime}
chmod 700 "$home/runtime"

log="$home/demo-server.log"
# A fixed port keeps the stored address valid from one run to the next.
port=${QUVA_DEMO_PORT:-18765}
"$build/demo-server/quva-demo-server" --demo --port "$port" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q '^listening ' "$log" && break
    sleep 0.1
done
line=$(grep -m1 '^listening ' "$log") || { cat "$log" >&2; exit 1; }
url=${line#listening }                                  # http://127.0.0.1:PORT/Quvaserver/
domain=$(sed -E 's#^(https?://[^/]+)/.*#\1#' <<<"$url")
folder=${url#"$domain"}

# The demo address is stored before the first start, so the login page shows.
mkdir -p "$home/config/QuvaKF"
settings="$home/config/QuvaKF/settings.json"
if [[ ! -f "$settings" ]]; then
    printf '{"Software\\\\QuvaKF": {"Domain": "%s", "QuvaFilePath": "%s"}}\n' "$domain" "$folder" >"$settings"
    chmod 600 "$settings"
fi

echo "Demo web system: $url   (agent: demo, password: demo123)"
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
XDG_RUNTIME_DIR="$home/runtime" "$build/core/quva-client"
