#!/usr/bin/env bash
# The start-up floor of the real `pictra` against feh's, under Xvfb (1920 x 1080) and openbox, in
# the same run (medians of RUNS, alternating):
#  - a 2 MP JPEG (1732 x 1155): where pictra's time from exec to its first frame goes, phase by
#    phase (the program's own marks in PICTRA_FRAME_LOG: main entered, i.e. the dynamic loading
#    and static set-up; the Qt application made, i.e. the platform plugin, the X connection and
#    its keyboard; the fonts; the display server running; the first window built, with its
#    menus and first picture; the window shown; its window mapped by the X server; the first
#    frame painted), beside the moment feh's window is mapped (feh draws its image on the first
#    expose after that); both mappings are reported by the X server to bench_first_map, which
#    does not poll;
#  - `--version`, whole processes;
#  - the peak memory (VmHWM) with a 16 x 16 PNG: pictra at its first frame, feh once mapped.
# Nothing passes or fails.
# Usage: bench/startup_floor.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd); runs=${2:-11}
source=$(cd "$(dirname "$0")/.." && pwd)
pictra=$build/src/pictra
mapper=$build/bench/bench_first_map
for tool in "$pictra" "$mapper"; do
  [ -x "$tool" ] || { echo "no $tool: build BUILD_DIR with -DPICTRA_BENCH=ON" >&2; exit 1; }
done
command -v feh >/dev/null || { echo "feh missing (scripts/install-deps.sh test)" >&2; exit 1; }
. "$source/tests/scripts/lib/common.sh"
. "$source/tests/scripts/lib/x11.sh"
x11_start 1920x1080
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
convert -size 1732x1155 plasma:fractal -seed 7 -quality 90 "$work/2mp.jpg"
convert -size 16x16 xc:'#3070b0' "$work/tiny.png"

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ms() { awk -v us="$1" 'BEGIN {printf "%.1f", us / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

phases=(main qt-application fonts display-started window-create window-created window-show)
declare -A marks
# One run of pictra on $1: fills marks[PHASE] with microseconds since exec (and "mapped",
# "first-frame", "vmhwm" in KiB).
pictra_run() {
  local log=$work/frame.log out start name
  : >"$log"
  out=$(PICTRA_FRAME_LOG="$log" "$mapper" --wait-line "$log" first-frame "$pictra" "$1")
  start=$(awk '$1 == "start" {print $2}' <<<"$out")
  marks=()
  marks[mapped]=$(( ($(awk '$1 == "mapped" {print $2}' <<<"$out") - start) / 1000 ))
  marks[vmhwm]=$(awk '$1 == "vmhwm" {print $2}' <<<"$out")
  while read -r kind name stamp; do
    if [ "$kind" = phase ]; then marks[$name]=$(( (stamp - start) / 1000 )); fi
    if [ "$kind" = first-frame ]; then marks[first-frame]=$(( (name - start) / 1000 )); fi
  done <"$log"
}
echo "start-up floor under Xvfb 1920x1080 with openbox: $runs runs each after a warm-up, alternating with feh"
pictra_run "$work/2mp.jpg"
"$mapper" feh "$work/2mp.jpg" >/dev/null
declare -A series
fehs=()
for ((i = 0; i < runs; i++)); do
  pictra_run "$work/2mp.jpg"
  for key in "${phases[@]}" mapped first-frame; do series[$key]+="${marks[$key]:-0} "; done
  out=$("$mapper" feh "$work/2mp.jpg")
  fehs+=($(( ($(awk '$1 == "mapped" {print $2}' <<<"$out") - $(awk '$1 == "start" {print $2}' <<<"$out")) / 1000 )))
done
echo "2 MP JPEG, pictra, milliseconds from exec (medians):"
for key in "${phases[@]}" mapped first-frame; do
  # shellcheck disable=SC2086
  printf '  %-16s %s\n' "$key" "$(ms "$(median ${series[$key]})")"
done
# shellcheck disable=SC2086
frame=$(median ${series[first-frame]}); mapped=$(median ${series[mapped]}); feh=$(median "${fehs[@]}")
echo "2 MP JPEG: pictra first frame $(ms "$frame") ms (mapped $(ms "$mapped") ms), feh mapped $(ms "$feh") ms;" \
     "ratio $(ratio "$frame" "$feh") (mapped to mapped $(ratio "$mapped" "$feh")); target: at most 1.0"

version_times() {
  local times=() i start end
  for ((i = 0; i < runs * 3; i++)); do
    start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  median "${times[@]}"
}
ours=$(version_times "$pictra" --version); theirs=$(version_times feh --version)
echo "--version: pictra $(ms "$ours") ms, feh $(ms "$theirs") ms, ratio $(ratio "$ours" "$theirs"); target: at most 1.5"

ours=(); theirs=()
for ((i = 0; i < runs; i++)); do
  pictra_run "$work/tiny.png"; ours+=("${marks[vmhwm]}")
  theirs+=("$("$mapper" feh "$work/tiny.png" | awk '$1 == "vmhwm" {print $2}')")
done
o=$(median "${ours[@]}"); t=$(median "${theirs[@]}")
echo "16x16 PNG peak memory (VmHWM): pictra $(( o / 1024 )) MiB at its first frame, feh $(( t / 1024 )) MiB;" \
     "ratio $(ratio "$o" "$t"); target: at most 25 MiB"
