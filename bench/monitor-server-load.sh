#!/usr/bin/env bash
# Load comparison of the data server with nginx serving the same JSON bytes: wrk, one request
# per connection, 64 clients, 30 s each. Both listen on loopback inside a private network
# namespace when one can be made (the data server then listens as it does in the app, on
# every interface, which inside the namespace is loopback only).
# Needs: wrk and nginx-light (apt install wrk nginx-light), and a build (build/bench/monitor_server_load).
# Usage: bench/monitor-server-load.sh [build dir] [seconds] [build dir from before a change]
# With a third folder, its data server is measured too, in the same run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/load-bench.sh"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-30}"
before="${3:+$(cd "$3" && pwd)}"

if [ -z "${QUILLMOR_IN_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  exec env QUILLMOR_IN_NETNS=1 unshare -n "$0" "$build" "$seconds" ${before:+"$before"}
fi
if [ -n "${QUILLMOR_IN_NETNS:-}" ]; then
  ip link set lo up
  server_address=any # every interface of the namespace: loopback only
else
  server_address=127.0.0.1
fi

setup_load_bench

# A page the size of a busy companion page.
mkdir -p "$work/www/page"
python3 - "$work/www/page/data.json" <<'PY'
import json, sys
items = [{"uid": f"ISSUE-{i}", "title": f"Task number {i} with a reasonably long title", "state": "In Progress",
          "updated": 1773480413 + i, "url": f"https://example.invalid/issue/{i}"} for i in range(12)]
json.dump({"updated": 1773480413, "issues": items, "line": "12 open"}, open(sys.argv[1], "w"), separators=(",", ":"))
PY
chmod -R a+rX "$work" # nginx's worker runs as an unprivileged user

nginx_port=18080
monitor_port=17432
start_nginx_yardstick "$work" "$nginx_port"
"$build/bench/monitor_server_load" "$server_address" "$monitor_port" "$work/www/page/data.json" &
pids+=($!)
sleep 1


curl -fsS "http://127.0.0.1:$monitor_port/page/data.json" >/dev/null
curl -fsS "http://127.0.0.1:$nginx_port/page/data.json" >/dev/null
run nginx "http://127.0.0.1:$nginx_port/page/data.json"
sleep 2
run monitor-server "http://127.0.0.1:$monitor_port/page/data.json"

if [ -n "$before" ]; then
  "$before/bench/monitor_server_load" "$server_address" $((monitor_port + 1)) "$work/www/page/data.json" &
  pids+=($!)
  for _ in $(seq 100); do curl -fsS -o /dev/null "http://127.0.0.1:$((monitor_port + 1))/page/data.json" 2>/dev/null && break; sleep 0.1; done
  sleep 1
  run "monitor-server, before" "http://127.0.0.1:$((monitor_port + 1))/page/data.json"
  sleep 1
  run "nginx again" "http://127.0.0.1:$nginx_port/page/data.json"
fi
