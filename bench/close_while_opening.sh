#!/usr/bin/env bash
# Closing a window while its file opens: the real `pictra` under Xvfb with a window manager, on
# TIFFs made here of 200,000 and of 800,000 one-pixel pages (directories chained one after the
# other, as a hostile file has them; the larger one still being identified when its window shows).
# For each run: the time from the start to the window showing, from Ctrl+W to the window gone,
# and from Ctrl+W to the process's end (which waits for the loader's threads to stop). Medians of
# RUNS runs are printed. Nothing passes or fails.
# Usage: bench/close_while_opening.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd); runs=${2:-5}
pictra="$build/src/pictra"
[ -x "$pictra" ] || { echo "no $pictra" >&2; exit 1; }
for tool in Xvfb xdotool xwininfo perl; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
lib=$(cd "$(dirname "$0")/../tests/scripts/lib" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "the X server did not start: $(head -c 300 "$work/xvfb.err")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# The TIFF writer of the viewer's end-to-end cases.
work_saved=$work
. "$lib/viewer_cases.sh"
work=$work_saved

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# One run on $1: prints "SHOWN_MS CLOSED_MS ENDED_MS".
one_run() {
  local start pid win=""
  start=$(now_ms)
  "$pictra" "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 6000); do # up to 60 s
    win=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$win" ] || { echo "no window for $1" >&2; exit 1; }
  local shown key closed=""
  shown=$(( $(now_ms) - start ))
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
  key=$(now_ms)
  xdotool key --clearmodifiers ctrl+w
  for _ in $(seq 12000); do # up to 120 s
    if [ -z "$closed" ] && ! xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; then
      closed=$(( $(now_ms) - key ))
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  wait "$pid" 2>/dev/null || true
  echo "$shown ${closed:-0} $(( $(now_ms) - key ))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for pages in 200000 800000; do
  tiff="$work/chain-$pages.tif"
  viewer_chain_tiff "$tiff" "$pages"
  : >"$work/runs"
  for _ in $(seq "$runs"); do one_run "$tiff" >>"$work/runs"; done
  printf '%7d pages (%d MB): window shown %5d ms, Ctrl+W to window gone %5d ms, to process end %5d ms (medians of %d)\n' \
    "$pages" $(( $(stat -c %s "$tiff") / 1000000 )) \
    "$(cut -d' ' -f1 "$work/runs" | median)" "$(cut -d' ' -f2 "$work/runs" | median)" \
    "$(cut -d' ' -f3 "$work/runs" | median)" "$runs"
done
