#!/usr/bin/env bash
# The data road seen from the bar's side: starts the built program whole in a network
# namespace of its own (loopback only, nothing leaves the machine), with a throwaway home,
# waits for the data server on 7432 and asks it what a companion app would, with curl.
#
#   tests/blackbox/data-road.sh <path to KavriWorkspaceApp>
#
# Skips (exit 0 with a message) where a network namespace cannot be made.
set -euo pipefail
app=${1:?usage: data-road.sh <KavriWorkspaceApp>}

if [ "${DATA_ROAD_INSIDE:-}" != 1 ]; then
  command -v curl >/dev/null || { echo "data-road: SKIP: curl is not installed (scripts/bootstrap)"; exit 0; }
  command -v unshare >/dev/null || { echo "data-road: SKIP: unshare is not installed"; exit 0; }
  if ! unshare -rn true 2>/dev/null && ! unshare -n true 2>/dev/null; then
    echo "data-road: SKIP: this machine refuses a network namespace"
    exit 0
  fi
  flags=(-n)
  [ "$(id -u)" -eq 0 ] || flags=(-rn)
  exec env DATA_ROAD_INSIDE=1 unshare "${flags[@]}" "$0" "$@"
fi

ip link set lo up 2>/dev/null || true
home=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen QUILLMOR_FILE_SECRETS=1 \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  "$app" >"$home/app.log" 2>&1 &
app_pid=$!

base=http://127.0.0.1:7432
for _ in $(seq 300); do
  curl -s -o /dev/null "$base/monitor/stats.json" && break
  kill -0 "$app_pid" 2>/dev/null || { echo "data-road: the program ended early"; cat "$home/app.log"; exit 1; }
  sleep 0.1
done

failures=0
fail() { echo "data-road: FAIL: $*"; failures=$((failures + 1)); }
# status of a request: method path [extra curl arguments]
status() { local m=$1 p=$2; shift 2; curl -s -o /dev/null -w '%{http_code}' -X "$m" "$@" "$base$p"; }
body() { curl -s "$@"; }

stats=$(body "$base/monitor/stats.json")
[ "$(status GET /monitor/stats.json)" = 200 ] || fail "stats not 200"
for key in cpu mem memUsedGB memTotalGB down up disk host t; do
  grep -q "\"$key\":" <<<"$stats" || fail "stats lacks \"$key\": $stats"
done

# The hub fills the Claude page once a fetch wants it: 503 first, then the data.
[ "$(status GET /claude/data.json)" = 503 ] || fail "/claude/data.json did not answer 503 at first"
claude=
for _ in $(seq 100); do
  claude=$(status GET /claude/data.json)
  [ "$claude" = 200 ] && break
  sleep 0.1
done
[ "$claude" = 200 ] || fail "/claude/data.json not 200 within 10 s (last $claude)"

# The configuration loop fills the document once it has tried to find the place.
config=
for _ in $(seq 300); do
  config=$(body "$base/config.json")
  grep -q '"apps":' <<<"$config" && break
  sleep 0.1
done
[ "$(status GET /config.json)" = 200 ] || fail "config.json not 200"
grep -q '"apps":' <<<"$config" || fail "config.json has no apps within 30 s: $config"
grep -q '"mac":' <<<"$config" && fail "config.json holds the mac section"

for path in /Config.json /home/data.json /monitor/data.json /chess/art.jpg /config.json/extra; do
  [ "$(status GET "$path")" = 404 ] || fail "GET $path not 404"
done

# The glance changes from one request to the next (its time, the CPU line); the
# configuration does not.
get_length=$(curl -s -o /dev/null -w '%{size_download}' "$base/config.json")
head_length=$(curl -s -I "$base/config.json" | tr -d '\r' | awk -F': ' 'tolower($1)=="content-length"{print $2}')
[ "$get_length" = "$head_length" ] || fail "HEAD Content-Length $head_length, GET $get_length bytes"

[ "$(status POST /music/cmd/stop)" = 403 ] || fail "POST without X-Quillmor not 403"
heat=$(curl -s -w ' %{http_code}' -X POST -H 'X-Quillmor: action' "$base/climate/heat/21.3/60")
[ "$heat" = "not a heating request 400" ] || fail "POST /climate/heat/21.3/60 gave '$heat'"
stop=$(curl -s -w ' %{http_code}' -X POST -H 'X-Quillmor: action' "$base/music/cmd/stop")
[ "$stop" = '{"ok":true} 200' ] || fail "POST /music/cmd/stop gave '$stop'"
[ "$(status POST /chess/data.json -H 'X-Quillmor: action')" = 404 ] || fail "POST /chess/data.json not 404"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the checks"
if [ "$failures" -ne 0 ]; then
  echo "data-road: $failures check(s) failed; the program's output:"
  tail -n 50 "$home/app.log"
  exit 1
fi
echo "data-road: every check passed"
