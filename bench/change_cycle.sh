#!/usr/bin/env bash
# Side-by-side timing of a change cycle: the 530 HTML pages of the Python 3.11
# documentation are served by nginx on 127.0.0.1, imported as Channels, and
# `tidelantern-cli update --all` runs twice: a first cycle (every Channel new)
# and a changed cycle (every page edited). Beside them, 16 parallel curl
# clients fetch the same pages once: the floor. Wall time, CPU time (user +
# system) and peak resident memory are printed with their ratios to the floor.
#
#   bench/change_cycle.sh [--cli PATH] [--port N] [--strace]
#
# --cli     the tidelantern-cli to measure (default build/bin/tidelantern-cli)
# --port    the loopback port of the web server (default 18080)
# --strace  after the measured cycles, run one more changed cycle under
#           `strace -f -c` and print its system-call summary
#
# The pages and the working directory are made under $TMPDIR (default /tmp),
# so TMPDIR=/dev/shm measures on tmpfs. On ext4 without a journal, making a
# file slows down while many files were removed in the last minutes, so
# figures there drift over a session of runs.
#
# Missing packages (nginx-light, python3.11-doc, curl, time) are installed with
# apt-get, which needs root.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/bin/tidelantern-cli
port=18080
want_strace=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --cli) cli=$(realpath "$2"); shift 2 ;;
    --port) port=$2; shift 2 ;;
    --strace) want_strace=1; shift ;;
    *) echo "usage: $0 [--cli PATH] [--port N] [--strace]" >&2; exit 2 ;;
  esac
done
[[ -x $cli ]] || { echo "no tidelantern-cli at $cli (build it first)" >&2; exit 1; }

docs=/usr/share/doc/python3.11/html
# shellcheck source=bench/loopback_cycle.sh
source "$root/bench/loopback_cycle.sh"
mapfile -t missing < <(missing_tools)
[[ -d $docs ]] || missing+=(python3.11-doc)
if [[ $want_strace == 1 ]] && ! command -v strace >/dev/null; then missing+=(strace); fi
need_packages "${missing[@]}"

work=$(mktemp -d)
chmod 755 "$work"

# The pages, with the package's time stamps, so that every later edit moves
# each page's Last-Modified.
cp -aL "$docs" "$work/site"
chmod -R a+rX "$work/site"
(cd "$work/site" && find . -name '*.html' | sed 's|^\./||' | sort) >"$work/pages"
count=$(wc -l <"$work/pages")
bytes=$(cd "$work/site" && xargs -a "$work/pages" cat | wc -c)
serve_site "$work/site" "$port"

# The Channels: one imported link per page.
{
  echo "<html><head><title>Python documentation</title></head><body>"
  sed "s|.*|<a href=\"http://127.0.0.1:$port/&\">&</a><br>|" "$work/pages"
  echo "</body></html>"
} >"$work/links.htm"
make_workdir
"${tl[@]}" import-links "$work/links.htm" >/dev/null

# The floor: 16 curl processes, each fetching its share of the pages.
for i in $(seq 0 15); do
  awk -v i="$i" -v p="$port" 'NR % 16 == i { print "url = http://127.0.0.1:" p "/" $0; print "output = /dev/null" }' \
    "$work/pages" >"$work/curl$i.cfg"
done
fetch_all() {
  for i in $(seq 0 15); do curl -s -K "$work/curl$i.cfg" & done
  wait
}
export -f fetch_all
export work

measure floor bash -c fetch_all
measure first "${tl[@]}" update --all
edit_pages "$work/site" "$work/pages" 1
measure changed "${tl[@]}" update --all

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
row() {
  local name=$1 label=$2
  local w=wall_$name c=cpu_$name m=mem_$name
  printf "%-16s %8.3f s %8.2f s %8.1f MB   %6sx %6sx %6sx   %s\n" "$label" "${!w}" "${!c}" \
    "$(awk -v k="${!m}" 'BEGIN { print k / 1024 }')" "$(ratio "${!w}" "$wall_floor")" \
    "$(ratio "${!c}" "$cpu_floor")" "$(ratio "${!m}" "$mem_floor")" "$3"
}
echo "$count pages, $((bytes / 1024)) KiB, 16 connections, ChunkPause 0, $(nproc) cores"
printf "%-16s %10s %10s %11s   %-26s\n" "" "wall" "CPU" "peak RSS" "ratios to the floor"
row floor "curl x16" ""
row first "first cycle" "$(failures first) failed of $(wc -l <"$work/out.first")"
row changed "changed cycle" "$(failures changed) failed of $(wc -l <"$work/out.changed")"

if [[ $want_strace == 1 ]]; then
  edit_pages "$work/site" "$work/pages" 2
  strace_cycle
fi
