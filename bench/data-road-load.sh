#!/usr/bin/env bash
# The data road under load, in one run: wrk with 64 clients and one request per connection
# on the home glance and a stub page's data (answers made ahead on the main thread), on this
# computer's figures (no hop) and on nginx serving the same page bytes; once with the main
# thread idle and once with it busy 50 ms in every 100 ms. Each from loopback (which pays the
# owner lookup) and, as the bar reaches the server, from a LAN address: wrk runs in a second
# namespace joined to the first by a veth pair, its address admitted as the selected bar's
# and its requests carrying the bar's key. Runs inside a private network namespace when one
# can be made (loopback and the veth pair only); the LAN rows need root.
# Needs: wrk and nginx-light, and a build (build/bench/data_road_load).
# Usage: bench/data-road-load.sh [build dir] [seconds] [build dir from before a change]
# With a third folder, its program is measured too, in the same run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/load-bench.sh"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-15}"
before="${3:+$(cd "$3" && pwd)}"

if [ -z "${QUILLMOR_IN_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  exec env QUILLMOR_IN_NETNS=1 unshare -n "$0" "$build" "$seconds" ${before:+"$before"}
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

# The LAN side: this namespace is 10.213.0.1, the client's namespace 10.213.0.2.
server_lan=10.213.0.1
client_lan=10.213.0.2
lan=()
if [ -n "${QUILLMOR_IN_NETNS:-}" ] && ip link add qm-road type veth peer name qm-bar 2>/dev/null; then
  unshare -n sleep infinity &
  client_ns=$!
  pids+=($client_ns)
  sleep 0.2
  ip link set qm-bar netns "$client_ns"
  ip addr add "$server_lan/24" dev qm-road
  ip link set qm-road up
  nsenter -t "$client_ns" -n sh -c "ip link set lo up; ip addr add $client_lan/24 dev qm-bar; ip link set qm-bar up"
  # Hundreds of thousands of short connections from one address: without these, the client's
  # ports come round onto connections still waiting out their close, and after about 60,000
  # connections every road (nginx's too) falls to a few hundred requests a second.
  nsenter -t "$client_ns" -n sysctl -q net.ipv4.ip_local_port_range="1024 65535" net.ipv4.tcp_tw_reuse=1
  sysctl -q net.ipv4.tcp_max_tw_buckets=4096
  lan=(nsenter -t "$client_ns" -n)
else
  echo "no veth pair (needs root in a namespace of its own): loopback rows only"
fi

start_nginx_yardstick "$work" "$nginx_port" "${lan[*]:+$server_lan}"

builds=("$build")
[ -n "$before" ] && builds+=("$before")
for program in "${builds[@]}"; do
  label=
  [ -n "$before" ] && { [ "$program" = "$before" ] && label="before: " || label="now: "; }
  for mode in idle busy; do
    QUILLMOR_FILE_SECRETS=1 HOME="$work" "$program/bench/data_road_load" "$road_port" "$work/www/chess/data.json" "$mode" \
      ${lan[*]:+"$client_lan"} >"$work/road-$mode.log" 2>&1 &
    road_pid=$!
    pids+=($road_pid)
    for _ in $(seq 100); do curl -fsS -o /dev/null "http://127.0.0.1:$road_port/monitor/stats.json" 2>/dev/null && break; sleep 0.1; done
    for _ in $(seq 100); do grep -q '^key ' "$work/road-$mode.log" && break; [ ${#lan[@]} -eq 0 ] && break; sleep 0.1; done
    key="$(awk '$1 == "key" {print $2}' "$work/road-$mode.log")"
    for road in loopback lan; do
      if [ "$road" = loopback ]; then
        host=127.0.0.1 wrk_prefix=() extra=()
      else
        [ ${#lan[@]} -eq 0 ] && continue
        host=$server_lan wrk_prefix=("${lan[@]}") extra=(-H "X-Quillmor-Key: $key")
      fi
      echo "${label}main thread $mode, from $road:"
      for route in /home/glance.json /chess/data.json /monitor/stats.json; do
        run "  $route" "http://$host:$road_port$route" "${extra[@]}"
        sleep 1
      done
    done
    wrk_prefix=()
    kill "$road_pid" 2>/dev/null || true
    wait "$road_pid" 2>/dev/null || true
    sleep 1
  done
done
run "nginx, from loopback" "http://127.0.0.1:$nginx_port/chess/data.json"
if [ ${#lan[@]} -gt 0 ]; then
  wrk_prefix=("${lan[@]}")
  run "nginx, from lan" "http://$server_lan:$nginx_port/chess/data.json"
  wrk_prefix=()
fi
