# shellcheck shell=bash
# Shared parts of the cycle scripts (change_cycle.sh, large_tree_cycle.sh):
# sourced, not run. Installs what is missing, serves a directory with nginx on
# 127.0.0.1 and measures whole processes.
#
# The sourcing script sets `work` (a fresh directory; removed on exit) before
# calling serve_site, and `tl` (the CLI with its --settings) before using
# `failures`.

# need_packages PACKAGE...: installs the packages with apt-get (root needed).
need_packages() {
  [[ $# -gt 0 ]] || return 0
  echo "installing $*" >&2
  local sudo=()
  [[ $(id -u) == 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$@" >/dev/null
}

# The packages every cycle script needs, by the command they bring.
missing_tools() {
  command -v nginx >/dev/null || echo nginx-light
  command -v curl >/dev/null || echo curl
  [[ -x /usr/bin/time ]] || echo time
}

nginx_pid=
cleanup() {
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [[ -z ${work:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

# serve_site ROOT PORT: nginx serves ROOT on 127.0.0.1:PORT until the script
# ends; returns once index.html answers.
serve_site() {
  local site=$1 port=$2
  mkdir -p "$work/nginx/logs"
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $site;
  }
}
EOF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/index.html" && break
    sleep 0.1
  done
}

# measure NAME COMMAND...: runs the command under /usr/bin/time with its
# output in $work/out.NAME; sets wall_NAME, cpu_NAME and mem_NAME (seconds,
# seconds, KiB). What earlier steps wrote is on disk first, so the command
# does not share the disk with its writeback.
measure() {
  local name=$1
  shift
  sync
  # Wall time from the shell's clock, to the millisecond: time's own is in
  # hundredths, too coarse beside a floor of a few hundredths.
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >"$work/out.$name"
  local end=$EPOCHREALTIME user sys mem
  read -r user sys mem <"$work/time"
  printf -v "wall_$name" %s "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"
  printf -v "cpu_$name" %s "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
  printf -v "mem_$name" %s "$mem"
}

# make_workdir: the working directory "$work/tl" with 16 connections and
# no pause; `tl` then runs the command line on it.
make_workdir() {
  mkdir -p "$work/tl"
  printf '[General]\nWorkingDir=%s/\n[Monitor]\nConnections=16\nChunkPause=0\n' "$work/tl" \
    >"$work/tideLant.ini"
  tl=("$cli" --settings "$work/tideLant.ini")
}

# failures NAME: how many lines of an `update` output are not "ok".
failures() { grep -vc $'\tok$' "$work/out.$1" || true; }

# edit_pages SITE LIST STAMP: every page named in LIST (relative to SITE)
# gets one more paragraph before </body>.
edit_pages() {
  (cd "$1" && xargs -a "$2" sed -i "s|</body>|<p>Edited in round $3.</p></body>|")
}

# strace_cycle: one more `update --all` under `strace -f -c`, its summary
# printed.
strace_cycle() {
  echo
  echo "system calls of a changed cycle (strace -f -c):"
  # shellcheck disable=SC2154  # tl is the sourcing script's
  strace -f -c -o "$work/strace" "${tl[@]}" update --all >/dev/null
  cat "$work/strace"
}
