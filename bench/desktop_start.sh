#!/usr/bin/env bash
# Whole-process start of the desktop program with a large tree: a home with
# 65,535 Channels in Subjects of 256 is made by tree_workdir, then the
# program starts RUNS times on its own Xvfb display. Each run prints the time
# from the process's start until the main window shows the tree and the event
# loop is idle (the program's own TL_STARTUP_REPORT line), the time the
# script saw from launching it to that line, and the peak resident memory of
# the program's process by /usr/bin/time, taken when the program is killed
# right after the line (so the figure covers the start only) or, with
# --settle, that many seconds later (so it also covers the first page the
# browser pane draws). The medians close the output.
#
#   bench/desktop_start.sh [--app PATH]... [--generator PATH] [--runs N]
#                          [--channels N] [--per-subject N] [--settle SECONDS]
#                          [--screenshot FILE]
#
# --app         the tidelantern program to measure (default build/bin/tidelantern);
#               given twice or more, the programs take turns run by run
# --generator   the tree_workdir program (default build/bin/tree_workdir)
# --runs        runs per program (default 5)
# --channels    Channels in the tree (default 65535)
# --per-subject Channels per Subject (default 256)
# --settle      seconds the program runs on after the line (default 0)
# --screenshot  a PNG of the screen at the end of the first program's first
#               run (needs scrot)
#
# Missing packages (xvfb, time, scrot for --screenshot) are installed with
# apt-get, which needs root.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
apps=()
generator=$root/build/bin/tree_workdir
runs=5
channels=65535
per_subject=256
settle=0
screenshot=
while [[ $# -gt 0 ]]; do
  case $1 in
    --app) apps+=("$(realpath "$2")"); shift 2 ;;
    --generator) generator=$(realpath "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --channels) channels=$2; shift 2 ;;
    --per-subject) per_subject=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --screenshot) screenshot=$(realpath "$2"); shift 2 ;;
    *)
      echo "usage: $0 [--app PATH]... [--generator PATH] [--runs N] [--channels N]" \
        "[--per-subject N] [--settle SECONDS] [--screenshot FILE]" >&2
      exit 2
      ;;
  esac
done
[[ ${#apps[@]} -gt 0 ]] || apps=("$root/build/bin/tidelantern")
for app in "${apps[@]}" "$generator"; do
  [[ -x $app ]] || { echo "no program at $app (build it first)" >&2; exit 1; }
done

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
[[ -x /usr/bin/time ]] || missing+=(time)
if [[ -n $screenshot ]] && ! command -v scrot >/dev/null; then missing+=(scrot); fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "installing ${missing[*]}" >&2
  sudo=()
  [[ $(id -u) == 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
xvfb_pid=
app_group=
cleanup() {
  [[ -n $app_group ]] && kill -KILL -- "-$app_group" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: the first number without an X lock file.
display=
for ((n = 100 + $$ % 100; n < 400; n++)); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done

home=$work/home
"$generator" "$home" "$channels" "$per_subject" >/dev/null
cache=$home/data/tidelantern/Cache
cp "$cache/Marrowv.prf" "$work/Marrowv.prf.made"
mkdir -p "$home/run"
chmod 700 "$home/run"

# One run: prints "<reported ms> <seen ms> <peak kB> <reported peak kB>".
run_once() {
  local app=$1 shot=$2
  # Every run starts from the same files, as after a clean end.
  cp "$work/Marrowv.prf.made" "$cache/Marrowv.prf"
  rm -f "$cache/Marrowv.prb" "$work/err" "$work/time"
  : >"$work/err"
  local start
  start=$(date +%s%N)
  env DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" TL_STARTUP_REPORT=1 \
    setsid /usr/bin/time -v -o "$work/time" "$app" 2>"$work/err" &
  app_group=$!
  local line=
  for _ in $(seq 1200); do
    line=$(grep -m1 '^startup: ' "$work/err" || true)
    [[ -n $line ]] && break
    sleep 0.02
  done
  local seen=$((($(date +%s%N) - start) / 1000000))
  if [[ -z $line ]]; then
    echo "no start-up line within 24 s; the program said:" >&2
    cat "$work/err" >&2
    kill -KILL -- "-$app_group" 2>/dev/null || true
    exit 1
  fi
  sleep "$settle"
  if [[ -n $shot ]]; then
    sleep 1
    DISPLAY=":$display" scrot -o "$shot"
  fi
  # The program itself is the child of /usr/bin/time; ending it lets time
  # write its figures. Its browser-engine helpers go with the group.
  local program
  program=$(pgrep -P "$app_group" | head -1 || true)
  [[ -n $program ]] && kill -KILL "$program"
  wait "$app_group" 2>/dev/null || true
  kill -KILL -- "-$app_group" 2>/dev/null || true
  app_group=
  local reported peak reported_peak
  reported=$(sed -E 's/.* after ([0-9]+) ms.*/\1/' <<<"$line")
  reported_peak=$(sed -E 's/.* resident ([0-9]+) kB.*/\1/' <<<"$line")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
  echo "$reported $seen $peak $reported_peak"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

printf '%d Channels in Subjects of %d; %d runs per program, taking turns\n' \
  "$channels" "$per_subject" "$runs"
for ((i = 0; i < ${#apps[@]}; i++)); do : >"$work/results.$i"; done
for ((r = 1; r <= runs; r++)); do
  for ((i = 0; i < ${#apps[@]}; i++)); do
    shot=
    [[ $r == 1 && $i == 0 ]] && shot=$screenshot
    result=$(run_once "${apps[$i]}" "$shot")
    echo "$result" >>"$work/results.$i"
    read -r reported seen peak reported_peak <<<"$result"
    printf '  run %d  %-40s  %5d ms reported  %5d ms seen  %7d kB peak (%d kB when idle)\n' \
      "$r" "${apps[$i]}" "$reported" "$seen" "$peak" "$reported_peak"
  done
done
echo "medians:"
for ((i = 0; i < ${#apps[@]}; i++)); do
  printf '  %-46s  %5s ms reported  %5s ms seen  %7s kB peak (%s kB when idle)\n' "${apps[$i]}" \
    "$(cut -d' ' -f1 "$work/results.$i" | median)" \
    "$(cut -d' ' -f2 "$work/results.$i" | median)" \
    "$(cut -d' ' -f3 "$work/results.$i" | median)" \
    "$(cut -d' ' -f4 "$work/results.$i" | median)"
done
