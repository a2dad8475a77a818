#!/usr/bin/env bash
# An animated 1920 x 1080 GIF at 25 frames a second (a screen recording: a whole first frame, then
# a moving quarter of the screen each frame, 100 frames, looping) played by Pictra's frame source
# and by eog (Eye of GNOME, when installed) on the same file, in the same run, under Xvfb at
# 1920 x 1080 with a window manager. The programs' figures are the processor time of the whole
# process (decoding, compositing and drawing into its window) over SECONDS, measured from /proc
# after its window has shown for two seconds: Pictra's (the real program playing the file) and
# eog's. Then bench_animation's: the frame source alone (decoding and compositing every frame,
# without drawing it) and the lateness of each frame over FRAMES frames. Then bench_animation's other cases (every frame whole, and two
# hostile files). Nothing passes or fails.
# Usage: bench/animation_vs_peers.sh BUILD_DIR [SECONDS [FRAMES]]   (default 20 and 1000;
#        BUILD_DIR configured with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd); seconds=${2:-20}; frames=${3:-1000}
bench="$build/bench/bench_animation"
[ -x "$bench" ] || { echo "no $bench: configure with -DPICTRA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bench" --write "$work/recording.gif"
echo "file: $(du -h "$work/recording.gif" | cut -f1), 1920 x 1080, 100 frames of 40 ms, looping"

# Processor time of process $1 so far, in clock ticks (user + system).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Processor time of process $2 (named $1) over SECONDS, from two seconds after its window shows.
measure() {
  local name=$1 pid=$2
  for _ in $(seq 300); do
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
    echo "$name showed no window"
    return
  fi
  sleep 2
  local hz t0 t1 start end
  hz=$(getconf CLK_TCK)
  t0=$(ticks "$pid"); start=$(date +%s%N)
  sleep "$seconds"
  t1=$(ticks "$pid"); end=$(date +%s%N)
  awk -v t="$((t1 - t0))" -v hz="$hz" -v ns="$((end - start))" -v name="$name" 'BEGIN {
    printf "%s: %.1f %% of one core (user + system) over %.0f s, drawing included\n",
           name, 100 * t / hz / (ns / 1e9), ns / 1e9 }'
}

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.err" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "the X server did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY
  if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

  # Pictra itself, playing the file in its window (fitted: the window is as large as the screen
  # lets it be), then eog on the same file.
  # Frames are decoded in process: through the confined decoder animations show as pages.
  PICTRA_DECODE_IN_PROCESS=1 "$build/src/pictra" "$work/recording.gif" >"$work/pictra.log" 2>&1 &
  pictra=$!
  pids+=("$pictra")
  measure "pictra $(cd "$build" && ./src/pictra --version 2>/dev/null | awk '{print $NF}')" "$pictra"
  kill "$pictra" 2>/dev/null || true

  if command -v eog >/dev/null; then
    GSETTINGS_BACKEND=memory dbus-run-session -- eog --new-instance "$work/recording.gif" \
      >"$work/eog.log" 2>&1 &
    pids+=($!)
    eog=""
    for _ in $(seq 300); do
      eog=$(pgrep -n -x eog || true)
      [ -n "$eog" ] && break
      sleep 0.1
    done
    if [ -n "$eog" ]; then
      measure "eog $(eog --version 2>/dev/null | awk '{print $NF}')" "$eog"
      kill "$eog" 2>/dev/null || true
    else
      echo "eog did not start: $(head -c 300 "$work/eog.log")"
    fi
  else
    echo "eog is not installed (scripts/install-deps.sh test installs it): no peer figure"
  fi
else
  echo "no Xvfb or xdotool: no figures of the programs themselves"
fi

"$bench" "$seconds" "$frames"
