#!/usr/bin/env bash
# The data road under load, in one run: wrk with 64 clients and one request per connection
# on the home glance and a stub page's data (answers made ahead on the main thread), on this
# computer's figures (no hop) and on nginx serving the same page bytes; once with the main
# thread idle and once with it busy 50 ms in every 100 ms. Runs inside a private network
# namespace when one can be made (loopback only).
# Needs: wrk and nginx-light, and a build (build/bench/data_road_load).
# Usage: bench/data-road-load.sh [build dir] [seconds]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/load-bench.sh"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-15}"

if [ -z "${QUILLMOR_IN_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  exec env QUILLMOR_IN_NETNS=1 unshare -n "$0" "$build" "$seconds"
fi
[ -n "${QUILLMOR_IN_NETNS:-}" ] && ip link set lo up

setup_load_bench

mkdir -p "$work/www/chess"
python3 - "$work/www/chess/data.json" <<'PY'
import json, sys
items = [{"uid": f"GAME-{i}", "title": f"Game number {i} against a reasonably long name", "state": "Your move",
          "updated": 1773480413 + i, "url": f"https://example.invalid/game/{i}"} for i in range(12)]
json.dump({"updated": 1773480413, "games": items, "line": "12 open"}, open(sys.argv[1], "w"), separators=(",", ":"))
PY
chmod -R a+rX "$work"

nginx_port=18080
road_port=17432
start_nginx_yardstick "$work" "$nginx_port"


for mode in idle busy; do
  HOME="$work" "$build/bench/data_road_load" "$road_port" "$work/www/chess/data.json" "$mode" >"$work/road-$mode.log" 2>&1 &
  road_pid=$!
  pids+=($road_pid)
  for _ in $(seq 100); do curl -fsS -o /dev/null "http://127.0.0.1:$road_port/monitor/stats.json" 2>/dev/null && break; sleep 0.1; done
  echo "main thread $mode:"
  run "  /home/glance.json" "http://127.0.0.1:$road_port/home/glance.json"
  sleep 1
  run "  /chess/data.json" "http://127.0.0.1:$road_port/chess/data.json"
  sleep 1
  run "  /monitor/stats.json" "http://127.0.0.1:$road_port/monitor/stats.json"
  sleep 1
  kill "$road_pid" 2>/dev/null || true
  wait "$road_pid" 2>/dev/null || true
  sleep 1
done
run "nginx, same page bytes" "http://127.0.0.1:$nginx_port/chess/data.json"
