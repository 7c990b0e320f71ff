# Sourced by the load benchmarks: their work folder, the wrk run they measure with, and
# nginx serving "$work/www" on loopback as the yardstick.

# setup_load_bench: checks for wrk and nginx, makes the work folder `work` and an empty
# `pids`; when the script ends, the processes in `pids` are stopped and the folder removed.
setup_load_bench() {
  for tool in wrk nginx; do
    command -v "$tool" >/dev/null || { echo "missing $tool: apt install wrk nginx-light" >&2; exit 1; }
  done
  work="$(mktemp -d)"
  pids=()
  trap stop_load_bench EXIT
}
stop_load_bench() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# run <name> <url> [wrk option...]: wrk with 64 clients and one request per connection for
# `seconds`; one line with requests per second, the 99th percentile latency and any errors.
# `wrk_prefix` (an array) goes before wrk, e.g. to run it in another network namespace.
wrk_prefix=()
run() {
  local name="$1" url="$2"
  shift 2
  local out rps p99 errors
  out="$("${wrk_prefix[@]}" wrk -t4 -c64 -d"${seconds}s" --latency -H "Connection: close" "$@" "$url")"
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  errors="$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr '\n' ' ' || true)"
  printf '%-26s %12s req/s   p99 %10s   %s\n' "$name" "$rps" "$p99" "${errors:-no errors}"
}

# start_nginx_yardstick <work folder> <port> [another address]: writes its configuration into
# the work folder, starts it in the background and adds its pid to the caller's `pids`. It
# listens on loopback and, when given, on the other address too.
start_nginx_yardstick() {
  local work="$1" port="$2" other="${3:-}"
  cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port;
    ${other:+listen $other:$port;}
    root $work/www;
    default_type application/json;
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" &
  pids+=($!)
}
