#!/usr/bin/env bash
# Whole-process figures of a large bookmark import: `tidelantern-cli
# import-bookmarks` on a file from bench/bookmark_file.py, each run in a fresh
# working directory. Prints the median wall time, CPU time (user + system) and
# peak resident memory of the runs; with --against, the runs of the two
# programs alternate, so that both see the same load of the machine.
#
#   bench/bookmark_import.sh [--cli PATH] [--against PATH] [--entries N]
#                            [--rounds N] [--compact] [--flat] [--keep FILE]
#
# --cli      the tidelantern-cli to measure (default build/bin/tidelantern-cli)
# --against  a second tidelantern-cli (an older build, say) measured beside it
# --entries  bookmarks in the file (default 100000)
# --rounds   runs of each program (default 5)
# --compact, --flat  passed to bench/bookmark_file.py
# --keep     also write the generated bookmark file to FILE
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/bin/tidelantern-cli
against=
entries=100000
rounds=5
shape=()
keep=
while [[ $# -gt 0 ]]; do
  case $1 in
    --cli) cli=$(realpath "$2"); shift 2 ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --compact | --flat) shape+=("$1"); shift ;;
    --keep) keep=$2; shift 2 ;;
    *)
      echo "usage: $0 [--cli PATH] [--against PATH] [--entries N] [--rounds N] [--compact] [--flat] [--keep FILE]" >&2
      exit 2
      ;;
  esac
done
for program in "$cli" ${against:+"$against"}; do
  [[ -x $program ]] || { echo "no tidelantern-cli at $program (build it first)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/bookmarks.html
/usr/bin/python3 "$root/bench/bookmark_file.py" "$entries" "${shape[@]}" >"$file"
[[ -n $keep ]] && cp "$file" "$keep"

# run NAME PROGRAM: one import in a fresh working directory; appends
# "wall cpu peak-KiB" to $work/NAME and checks that every entry was taken.
run() {
  local name=$1 program=$2 dir=$work/run
  rm -rf "$dir"
  mkdir -p "$dir"
  printf '[General]\nWorkingDir=%s/\n' "$dir" >"$dir/tideLant.ini"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
    "$program" --settings "$dir/tideLant.ini" import-bookmarks "$file" >"$dir/ids" 2>"$dir/said" || true
  read -r wall user sys peak <"$work/time"
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $peak" >>"$work/$name"
  wc -l <"$dir/ids" >"$work/items.$name"
  cp "$dir/said" "$work/said.$name"
}

for _ in $(seq "$rounds"); do
  run cli "$cli"
  [[ -n $against ]] && run against "$against"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
row() {
  local name=$1 label=$2
  local wall cpu peak
  wall=$(awk '{ print $1 }' "$work/$name" | median)
  cpu=$(awk '{ print $2 }' "$work/$name" | median)
  peak=$(awk '{ print $3 }' "$work/$name" | median)
  printf "%8.2f s %8.2f s %8.1f MB   %s items%s   %s\n" "$wall" "$cpu" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$(cat "$work/items.$name")" \
    "$([[ -s $work/said.$name ]] && echo ", said: $(head -1 "$work/said.$name")")" "$label"
}
echo "$entries bookmarks ${shape[*]:-(folders of a few hundred)}, $(($(wc -c <"$file") / 1024)) KiB, medians of $rounds runs"
printf "%10s %10s %11s\n" "wall" "CPU" "peak RSS"
row cli "$cli"
[[ -n $against ]] && row against "$against"
exit 0
