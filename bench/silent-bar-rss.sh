#!/usr/bin/env bash
# The program's resident size over a long run against a bar that answers no single
# operation: every request, check and read runs into its time-out, so whatever an ended
# operation fails to free shows as growth. Runs the program whole, offscreen, in a private
# network namespace (loopback only) with a throwaway home.
#
#   bench/silent-bar-rss.sh [build folder] [seconds, default 600]
#
# Prints the resident size every 30 s; the figure that counts is the growth from the end
# of the first minute (start-up done) to the end. Exits 1 when it passes 5 MB.
#
# The bar is remembered with a picture cube and a sense cube, and timed card switching is
# left on every 10 s, so the cube's card writes, its re-sends and the module checks of the
# Overview run into their time-outs all along.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${QUILLMOR_BUILD_DIR:-$root/build}}
seconds=${2:-600}
app=$build/KavriWorkspaceApp/KavriWorkspaceApp
bar=$build/bench/silent_bar
for tool in "$app" "$bar"; do
  [ -x "$tool" ] || { echo "silent-bar-rss: $tool is missing; build first" >&2; exit 2; }
done

if [ "${SILENT_BAR_INSIDE:-}" != 1 ]; then
  flags=(-n)
  [ "$(id -u)" -eq 0 ] || flags=(-rn)
  exec env SILENT_BAR_INSIDE=1 unshare "${flags[@]}" "$0" "$build" "$seconds"
fi

ip link set lo up
home=$(mktemp -d /tmp/quillmor-silent-bar-XXXXXX)
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" QUILLMOR_FILE_SECRETS=1 QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/KavriWorkspaceMac" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

cat >"$XDG_DATA_HOME/KavriWorkspaceMac/settings.json" <<'JSON'
{"units": "metric", "clock24h": true, "vivoRotationOn": true, "vivoSwitchMode": "timed", "vivoSeconds": 10}
JSON
"$bar" --pair-into "$XDG_DATA_HOME/KavriWorkspaceMac" 2>"$home/bar.log" &
pids+=($!)
sleep 2
"$app" >"$home/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }
baseline=
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  sleep 30
  elapsed=$((elapsed + 30))
  kill -0 "$app_pid" 2>/dev/null || { echo "silent-bar-rss: the program ended early"; tail -20 "$home/app.log"; exit 2; }
  rss=$(rss_kb)
  [ "$elapsed" -eq 60 ] && baseline=$rss
  echo "silent-bar-rss: ${elapsed} s: ${rss} kB"
done
[ -n "$baseline" ] || baseline=$rss
growth=$((rss - baseline))
echo "silent-bar-rss: after ${seconds} s: ${rss} kB; growth since the first minute: ${growth} kB"
tail -1 "$home/bar.log"
[ "$growth" -le 5120 ]
