#!/usr/bin/env bash
# Serves a distribution folder over plain HTTP on 127.0.0.1 with Debian's nginx, run as the
# current user with a config, pid file, logs and temp folders of its own (nothing under /etc or
# /var is touched).
#
#   serve-distribution.sh DIR [PORT]   start (default port 8457); prints the base URL
#   serve-distribution.sh stop [PORT]  stop the server started for PORT and remove its folder
#
# Environment: LAUNCHER_NGINX_ACCESS_LOG=off turns the access log off (benchmarks), =msec logs
# each request as "SECONDS.MILLISECONDS METHOD URI STATUS"; LAUNCHER_NGINX_WORKERS sets the
# number of worker processes (default 2).
set -euo pipefail

default_port=8457

prefix_for() {
    echo "${TMPDIR:-/tmp}/launcher-nginx-$(id -u)-$1"
}

port_is_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_server() {
    local port=${1:-$default_port}
    local prefix
    prefix=$(prefix_for "$port")
    if [[ ! -d $prefix ]]; then
        echo "serve-distribution: no server started for port $port" >&2
        return 0
    fi
    if [[ -s $prefix/nginx.pid ]]; then
        local pid
        pid=$(<"$prefix/nginx.pid")
        kill -TERM "$pid" 2>/dev/null || true
        # Bounded wait: the master removes its pid file when it has ended its workers.
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -rf -- "$prefix"
}

start_server() {
    local dir=$1
    local port=${2:-$default_port}
    if [[ ! -d $dir ]]; then
        echo "serve-distribution: no such folder: $dir" >&2
        return 1
    fi
    if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
        echo "serve-distribution: bad port: $port" >&2
        return 1
    fi
    dir=$(cd "$dir" && pwd)
    local prefix
    prefix=$(prefix_for "$port")
    if [[ -d $prefix ]]; then
        # Another caller's server is never taken over; a dead one's folder is just removed.
        if [[ -s $prefix/nginx.pid ]] && kill -0 "$(<"$prefix/nginx.pid")" 2>/dev/null; then
            echo "serve-distribution: a server already runs on port $port (stop it first)" >&2
            return 1
        fi
        rm -rf -- "$prefix"
    fi
    if port_is_open "$port"; then
        echo "serve-distribution: port $port on 127.0.0.1 is already in use" >&2
        return 1
    fi
    mkdir -p "$prefix/logs" "$prefix/temp"
    local user_line=""
    # Only a root master switches users; keep the workers as the caller so they read what it reads.
    if [[ $(id -u) -eq 0 ]]; then
        user_line="user root root;"
    fi
    local access_log="access_log $prefix/logs/access.log;"
    if [[ ${LAUNCHER_NGINX_ACCESS_LOG:-on} == off ]]; then
        access_log="access_log off;"
    elif [[ ${LAUNCHER_NGINX_ACCESS_LOG:-on} == msec ]]; then
        access_log="log_format timed '\$msec \$request_method \$request_uri \$status';
    access_log $prefix/logs/access.log timed;"
    fi
    cat >"$prefix/nginx.conf" <<EOF
$user_line
daemon on;
worker_processes ${LAUNCHER_NGINX_WORKERS:-2};
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log warn;

events {
    worker_connections 1024;
}

http {
    types { text/html html; application/json json; image/png png; video/mp4 mp4; }
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    tcp_nodelay on;
    keepalive_timeout 65;
    keepalive_requests 100000;
    server_tokens off;
    $access_log
    client_body_temp_path $prefix/temp/client;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;

    server {
        listen 127.0.0.1:$port;
        server_name localhost;
        root $dir;
        autoindex off;
        location / {
            try_files \$uri =404;
        }
    }
}
EOF
    if ! nginx -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/logs/error.log" 2>"$prefix/logs/start.log"; then
        echo "serve-distribution: nginx did not start:" >&2
        cat "$prefix/logs/start.log" "$prefix/logs/error.log" >&2 2>/dev/null || true
        rm -rf -- "$prefix"
        return 1
    fi
    for _ in $(seq 1 100); do
        port_is_open "$port" && break
        sleep 0.05
    done
    if ! port_is_open "$port"; then
        echo "serve-distribution: nginx does not answer on port $port" >&2
        stop_server "$port"
        return 1
    fi
    echo "http://127.0.0.1:$port/"
}

case ${1:-} in
stop)
    stop_server "${2:-}"
    ;;
"" | -h | --help)
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    [[ -n ${1:-} ]]
    ;;
*)
    start_server "$@"
    ;;
esac
