#!/usr/bin/env bash
# A change cycle over a large tree: N small generated pages (default 20,000)
# are served by nginx on 127.0.0.1 and imported as Channels, 1,000 to a
# Subject; `tidelantern-cli update --all` then runs a first cycle (every
# Channel new) and a changed cycle (every page edited, so every Channel
# rotates its versions). Prints wall time, CPU time (user + system), peak
# resident memory and failures of each cycle, with the profile's size beside
# them (what the records themselves take).
#
#   bench/large_tree_cycle.sh [--cli PATH] [--port N] [--channels N] [--strace]
#
# --cli       the tidelantern-cli to measure (default build/bin/tidelantern-cli)
# --port      the loopback port of the web server (default 18081)
# --channels  how many Channels (default 20000)
# --strace    after the measured cycles, run one more changed cycle under
#             `strace -f -c` and print its system-call summary
#
# The pages and the working directory are made under $TMPDIR (default /tmp),
# so TMPDIR=/dev/shm measures on tmpfs. On ext4 without a journal, making a
# file slows down while many files were removed in the last minutes, so
# figures there drift over a session of runs.
#
# Compare sizes (5000, 10000, 20000) to see how a cycle grows with the tree.
# Missing packages (nginx-light, curl, time) are installed with apt-get,
# which needs root.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/bin/tidelantern-cli
port=18081
channels=20000
want_strace=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --cli) cli=$(realpath "$2"); shift 2 ;;
    --port) port=$2; shift 2 ;;
    --channels) channels=$2; shift 2 ;;
    --strace) want_strace=1; shift ;;
    *) echo "usage: $0 [--cli PATH] [--port N] [--channels N] [--strace]" >&2; exit 2 ;;
  esac
done
[[ -x $cli ]] || { echo "no tidelantern-cli at $cli (build it first)" >&2; exit 1; }

# shellcheck source=bench/loopback_cycle.sh
source "$root/bench/loopback_cycle.sh"
mapfile -t missing < <(missing_tools)
if [[ $want_strace == 1 ]] && ! command -v strace >/dev/null; then missing+=(strace); fi
need_packages "${missing[@]}"

work=$(mktemp -d)
chmod 755 "$work"

# The pages: about 600 bytes each, a title, a heading and three paragraphs
# (so that one more paragraph is a change over the default threshold), dated
# an hour back so that every later edit moves each Last-Modified.
per_subject=1000
mkdir -p "$work/site/pages"
seq -f %06g "$channels" | sed 's|.*|pages/&.html|' >"$work/pages"
(
  cd "$work/site"
  awk '{
    n = substr($0, 7, 6)
    f = $0
    print "<html><head><title>Page " n "</title></head><body>" > f
    print "<h1>Page " n "</h1>" > f
    for (p = 1; p <= 3; ++p)
      print "<p>Paragraph " p " of page " n ": the quick brown fox jumps over the lazy dog, " \
            "and the dog sleeps on in the afternoon sun by the river bank.</p>" > f
    print "</body></html>" > f
    close(f)
  }' "$work/pages"
  echo "<html><body>index</body></html>" >index.html
  xargs -a "$work/pages" touch -d '1 hour ago'
)
chmod -R a+rX "$work/site"
serve_site "$work/site" "$port"

# The Channels: one links file per Subject, imported one after the other.
make_workdir
split -d -a 3 -l "$per_subject" "$work/pages" "$work/subject."
for list in "$work"/subject.*; do
  {
    echo "<html><head><title>Pages ${list##*.}</title></head><body>"
    sed "s|.*|<a href=\"http://127.0.0.1:$port/&\">Page &</a><br>|" "$list"
    echo "</body></html>"
  } >"$list.htm"
  "${tl[@]}" import-links "$list.htm" >/dev/null
done

profile_mb() { awk -v b="$(stat -c %s "$work/tl/Cache/Marrowv.prf")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
row() {
  local name=$1 label=$2
  local w=wall_$name c=cpu_$name m=mem_$name
  printf "%-14s %8.2f s %8.2f s %8.1f MB   %6s failed of %-6s %8s MB\n" "$label" "${!w}" "${!c}" \
    "$(awk -v k="${!m}" 'BEGIN { print k / 1024 }')" "$(failures "$name")" \
    "$(wc -l <"$work/out.$name")" "$(profile_mb)"
}

echo "$channels Channels in $(((channels + per_subject - 1) / per_subject)) Subjects, 16 connections, ChunkPause 0, $(nproc) cores"
printf "%-14s %10s %10s %11s   %-24s %11s\n" "" "wall" "CPU" "peak RSS" "updates" "profile"
measure first "${tl[@]}" update --all
row first "first cycle"
edit_pages "$work/site" "$work/pages" 1
measure changed "${tl[@]}" update --all
row changed "changed cycle"

if [[ $want_strace == 1 ]]; then
  edit_pages "$work/site" "$work/pages" 2
  strace_cycle
fi
