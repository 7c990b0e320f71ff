# Sourced by the load benchmarks: nginx serving "$work/www" on loopback as the yardstick.
# start_nginx_yardstick <work folder> <port>: writes its configuration into the work folder,
# starts it in the background and adds its pid to the caller's `pids`.
start_nginx_yardstick() {
  local work="$1" port="$2"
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
    root $work/www;
    default_type application/json;
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" &
  pids+=($!)
}
