#!/usr/bin/env bash
# What the data road costs while the bar fetches nothing: the whole program, linked to the
# fake bar, with the data server and the hub started, left alone for a minute; prints its
# share of one core over that minute, its resident size and its wake-ups (context switches
# of every thread) a minute, by thread. Runs inside a private network
# namespace (loopback only), with a throwaway home.
# Usage: bench/data-road-idle.sh [build dir] [seconds]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-60}"

if [ -z "${QUILLMOR_IN_NETNS:-}" ]; then
  exec env QUILLMOR_IN_NETNS=1 unshare -n "$0" "$build" "$seconds"
fi
ip link set lo up

home="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config" "$home/data/KavriWorkspaceMac" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen QUILLMOR_FILE_SECRETS=1 \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

"$build/tests/manual/quillmor-fake-bar" --pair-into "$home/data/KavriWorkspaceMac" >"$home/bar.log" 2>&1 &
pids+=($!)
sleep 2
"$build/KavriWorkspaceApp/KavriWorkspaceApp" >"$home/app.log" 2>&1 &
app=$!
pids+=($app)
for _ in $(seq 300); do curl -s -o /dev/null http://127.0.0.1:7432/monitor/stats.json && break; sleep 0.1; done
sleep 15 # the link comes up, the first passes of every loop are done

# Wake-ups: every context switch of every thread (each is a wait that ended), by thread name.
switches() {
  for task in /proc/"$app"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")"
  done 2>/dev/null
}
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
switches >"$home/switches.before"
before=$(ticks)
sleep "$seconds"
after=$(ticks)
switches >"$home/switches.after"
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v rss="$rss_kb" \
  'BEGIN { printf "idle for %d s: %.3f %% of one core (%d ticks), resident %.1f MB\n", s, 100 * t / hz / s, t, rss / 1024 }'
awk -v s="$seconds" '
  NR == FNR { was[$1] = $3; next }
  { d = $3 - ($1 in was ? was[$1] : 0); by[$2] += d; total += d }
  END {
    printf "wake-ups: %.0f a minute; by thread:\n", total * 60 / s
    fflush()
    for (name in by) if (by[name] > 0) printf "  %-20s %8.0f a minute\n", name, by[name] * 60 / s | "sort -k2 -nr | head -10"
  }' "$home/switches.before" "$home/switches.after"
grep -E "connected|link" "$home/app.log" | head -3 || true
