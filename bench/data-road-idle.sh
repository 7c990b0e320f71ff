#!/usr/bin/env bash
# What the data road costs while the bar fetches nothing: the whole program, linked to the
# fake bar, with the data server and the hub started, left alone for a minute; prints its
# share of one core over that minute (its threads' run time, and separately what the tools
# it started used), its resident size and its wake-ups (context switches of every thread) a
# minute, by thread. Runs inside a private network namespace (loopback only), with a
# throwaway home.
#
# Two states, one after the other:
#   shown   the main window on screen (offscreen has no tray, so the window shows): the
#           Overview page's diagnosis runs every 30 s, as it does for a user looking at it;
#   hidden  the main window not on screen, as when it sits in the tray or is minimised: on
#           Xvfb, with the window unmapped (needs Xvfb and xdotool; skipped without them).
# Usage: bench/data-road-idle.sh [build dir] [seconds] [shown|hidden|both]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-60}"
states="${3:-both}"
[ "$states" = both ] && states="shown hidden"

if [ -z "${QUILLMOR_IN_NETNS:-}" ]; then
  exec env QUILLMOR_IN_NETNS=1 unshare -n "$0" "$build" "$seconds" "$states"
fi
ip link set lo up

pids=()
homes=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for home in "${homes[@]}"; do rm -rf "$home"; done
}
trap cleanup EXIT

# Run time in nanoseconds of every thread of a process.
runtime_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'; }
# CPU ticks of the children it waited for (the tools it ran).
child_ticks() { awk '{print $16 + $17}' "/proc/$1/stat"; }
# Wake-ups: every context switch of every thread (each is a wait that ended), by thread name.
switches() {
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")"
  done 2>/dev/null
}

measure() {
  local state="$1" home app display=
  home="$(mktemp -d)"
  homes+=("$home")
  mkdir -p "$home/config" "$home/data/KavriWorkspaceMac" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  local platform=offscreen
  if [ "$state" = hidden ]; then
    if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
      echo "$state: skipped (needs Xvfb and xdotool)"
      return
    fi
    display=:$((70 + RANDOM % 200))
    Xvfb "$display" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    platform=xcb
  fi
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    "$build/tests/manual/quillmor-fake-bar" --pair-into "$home/data/KavriWorkspaceMac" >"$home/bar.log" 2>&1 &
  pids+=($!)
  local bar=$!
  sleep 2
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="$platform" DISPLAY="$display" QUILLMOR_FILE_SECRETS=1 \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    "$build/KavriWorkspaceApp/KavriWorkspaceApp" >"$home/app.log" 2>&1 &
  app=$!
  pids+=($app)
  for _ in $(seq 300); do curl -s -o /dev/null http://127.0.0.1:7432/monitor/stats.json && break; sleep 0.1; done
  if [ "$state" = hidden ]; then
    sleep 2
    for window in $(DISPLAY="$display" xdotool search --pid "$app" 2>/dev/null); do
      DISPLAY="$display" xdotool windowunmap "$window" 2>/dev/null || true
    done
  fi
  sleep 15 # the link comes up, the first passes of every loop are done

  switches "$app" >"$home/switches.before"
  local before children_before after children_after
  before=$(runtime_ns "$app")
  children_before=$(child_ticks "$app")
  sleep "$seconds"
  after=$(runtime_ns "$app")
  children_after=$(child_ticks "$app")
  switches "$app" >"$home/switches.after"
  local rss_kb hz
  rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")
  hz=$(getconf CLK_TCK)
  awk -v state="$state" -v ns=$((after - before)) -v c=$((children_after - children_before)) -v hz="$hz" -v s="$seconds" -v rss="$rss_kb" \
    'BEGIN { printf "%s, idle for %d s: %.3f %% of one core (%.1f ms), tools it ran %.3f %%, resident %.1f MB\n",
             state, s, 100 * ns / 1e9 / s, ns / 1e6, 100 * c / hz / s, rss / 1024 }'
  awk -v s="$seconds" '
    NR == FNR { was[$1] = $3; next }
    { d = $3 - ($1 in was ? was[$1] : 0); by[$2] += d; total += d }
    END {
      printf "  wake-ups: %.0f a minute; by thread:\n", total * 60 / s
      fflush()
      for (name in by) if (by[name] > 0) printf "    %-20s %8.0f a minute\n", name, by[name] * 60 / s | "sort -k2 -nr | head -10"
    }' "$home/switches.before" "$home/switches.after"
  kill "$app" "$bar" 2>/dev/null || true
  wait "$app" "$bar" 2>/dev/null || true
  sleep 1
}

for state in $states; do
  measure "$state"
done
