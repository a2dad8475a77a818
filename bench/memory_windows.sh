#!/usr/bin/env bash
# Memory given back, by the real `pictra` under Xvfb (1920 x 1080) and openbox:
#  1. a fresh process showing one 64 x 64 image: its resting RSS, the baseline;
#  2. one process given that image and WINDOWS more of mixed sizes and formats (64 x 64 to
#     6000 x 4000; bench_memory prepare), which it opens one after another: each of those is
#     closed (as by its close button) as soon as it shows, until all WINDOWS have come and gone;
#     its resting RSS and its peak (VmHWM);
#  3. one process browsing the mixed folder with Space from its first file to its last, a
#     640 x 400 image; its resting RSS against a fresh process showing that image (which
#     preloads the same neighbour; its window is smaller, sized for that image).
# "Resting" is the RSS once it has stayed within 1 MiB for a second. Each measurement runs RUNS
# times and the medians are printed. Nothing passes or fails.
# Usage: bench/memory_windows.sh BUILD_DIR [WINDOWS] [RUNS]   (BUILD_DIR with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd)
windows=${2:-200}
runs=${3:-3}
source=$(cd "$(dirname "$0")/.." && pwd)
pictra=$build/src/pictra
bench=$build/bench/bench_memory
for tool in "$pictra" "$bench"; do
  [ -x "$tool" ] || { echo "no $tool: build BUILD_DIR with -DPICTRA_BENCH=ON" >&2; exit 1; }
done
. "$source/tests/scripts/lib/common.sh"
. "$source/tests/scripts/lib/x11.sh"
x11_start 1920x1080

"$bench" prepare "$work" >/dev/null
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mixed=("$work"/mixed/*)
tiny=$work/one/tiny.png

status_kib() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# The RSS (KiB) of process $1 once it has stayed within 1 MiB for a second (at most 60 s).
resting_rss() {
  local last now steady=0
  last=$(status_kib "$1" VmRSS)
  for _ in $(seq 600); do
    sleep 0.1
    now=$(status_kib "$1" VmRSS)
    if [ $((now > last ? now - last : last - now)) -le 1024 ]; then
      steady=$((steady + 1))
      [ $steady -ge 10 ] && break
    else
      steady=0
      last=$now
    fi
  done
  echo "$now"
}

start() {
  "$pictra" "$@" >>"$work/pictra.out" 2>&1 &
  pid=$!
  e2e_track "$pid"
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
# Waits (up to 60 s) for a window titled $1 and prints its id.
window_titled() {
  local id=""
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

fresh=() after=() peak=() browsed=() shown=()
for run in $(seq "$runs"); do
  # 1. A fresh process showing the small image.
  start "$tiny"
  [ -n "$(window_titled "$tiny")" ] || fail "no window for $tiny"
  fresh+=("$(resting_rss "$pid")")
  stop

  # 2. The small image and WINDOWS others, each closed once it shows.
  args=("$tiny")
  for ((i = 0; i < windows; i++)); do args+=("${mixed[i % ${#mixed[@]}]}"); done
  start "${args[@]}"
  [ -n "$(window_titled "$tiny")" ] || fail "no window for $tiny"
  # Each window is closed as the window manager's close button does (bench/lib/x11_close.py):
  # no focus round trip, so windows close about as fast as the program opens them.
  coproc closer { exec python3 "$source/bench/lib/x11_close.py"; }
  e2e_track "$closer_PID"
  declare -A sent=()
  closed=0
  for _ in $(seq 72000); do # at most an hour
    [ $closed -ge "$windows" ] && break
    kill -0 "$pid" 2>/dev/null || fail "pictra ended with $closed windows closed"
    found=0
    for id in $(xdotool search --onlyvisible --name "^$work/mixed/" 2>/dev/null || true); do
      [ -n "${sent[$id]:-}" ] && continue
      sent[$id]=1
      found=1
      closed=$((closed + 1))
      echo "$id" >&"${closer[1]}"
    done
    [ $found = 1 ] || sleep 0.05
  done
  unset sent
  exec {closer[1]}>&-
  wait "$closer_PID" 2>/dev/null || true
  after+=("$(resting_rss "$pid")")
  peak+=("$(status_kib "$pid" VmHWM)")
  stop

  # 3. Browsing the mixed folder to its last file, the 640 x 400 image.
  start "${mixed[0]}"
  id=$(window_titled "${mixed[0]}")
  [ -n "$id" ] || fail "no window for ${mixed[0]}"
  for ((i = 1; i < ${#mixed[@]}; i++)); do
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers space
    [ -n "$(window_titled "${mixed[i]}")" ] || fail "Space did not show ${mixed[i]}"
  done
  browsed+=("$(resting_rss "$pid")")
  browsed_size=$(xwininfo -id "$id" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w " x " h}')
  stop
  start "${mixed[-1]}"
  id=$(window_titled "${mixed[-1]}")
  [ -n "$id" ] || fail "no window for ${mixed[-1]}"
  shown+=("$(resting_rss "$pid")")
  shown_size=$(xwininfo -id "$id" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w " x " h}')
  stop
done

f=$(printf '%s\n' "${fresh[@]}" | median)
a=$(printf '%s\n' "${after[@]}" | median)
p=$(printf '%s\n' "${peak[@]}" | median)
b=$(printf '%s\n' "${browsed[@]}" | median)
s=$(printf '%s\n' "${shown[@]}" | median)
echo "pictra under Xvfb, medians of $runs runs:"
echo "  fresh, one 64 x 64 image shown:              RSS $(mib "$f") MiB"
echo "  after $windows windows opened and closed:        RSS $(mib "$a") MiB ($(mib $((a - f))) MiB above fresh; target within 20), peak $(mib "$p") MiB"
echo "  mixed folder browsed, resting on 640 x 400:  RSS $(mib "$b") MiB (window $browsed_size, sized for the first file)"
echo "  fresh, the 640 x 400 image shown:            RSS $(mib "$s") MiB (window $shown_size; browsing left $(mib $((b - s))) MiB more)"
echo "  (both hold the loader's preload of the 640 x 400 image's neighbour, a 6000 x 4000 image: 91.6 MiB)"
