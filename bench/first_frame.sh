#!/usr/bin/env bash
# Time to the first frame: the real `pictra` on a 24 MP JPEG (6000 x 4000) and on the same
# picture as a PNG, under Xvfb at 1920 x 1080 with a window manager. For each run, the time from
# the process's start to the first presented frame of its window (which holds the image: the
# window shows itself only once the image is loaded), and the peak memory (VmHWM) at that moment.
# Each runs twice: at 1:1, and with "Shrink to Window" on (the image fitted to the window).
# The peers run in the same loop: libjpeg-turbo's djpeg and a plain libpng read of the same files,
# each as a whole process, and feh on the same file when it is installed (fitted too for the
# PNG). Medians are printed with the ratios and the targets (time at most 0.5 x the peer at 1:1,
# 0.75 x djpeg fitted, 0.6 x feh for the fitted PNG; peak memory at most the image's RGBA size +
# 35 MiB). Each run of pictra (decoding in pictra-decoder processes) alternates with one decoding
# in process (PICTRA_DECODE_IN_PROCESS=1): their ratio (target: at most 1.05), and the decoders'
# own peak memory (VmHWM of each decoder alive at the first frame, summed; the shared pixels count
# in the viewer's figure too). Nothing passes or fails.
# Usage: bench/first_frame.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd); runs=${2:-7}
pictra="$build/src/pictra"
bench="$build/bench/bench_decode"
for tool in "$pictra" "$bench"; do
  [ -x "$tool" ] || { echo "no $tool: build BUILD_DIR with -DPICTRA_BENCH=ON" >&2; exit 1; }
done
for tool in Xvfb djpeg; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "the X server did not start: $(head -c 300 "$work/xvfb.err")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  # openbox is up once it owns the screen's window manager selection.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

"$bench" prepare "$work" >/dev/null
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# One run of pictra on $1 (with PICTRA_DECODE_IN_PROCESS=$2, default 0): prints
# "MICROSECONDS VMHWM_KIB DECODERS_VMHWM_KIB".
first_frame() {
  local log="$work/frame.log" start pid line end hwm child v decoders=0
  : >"$log"
  start=$(date +%s%N)
  PICTRA_DECODE_IN_PROCESS=${2:-0} PICTRA_FRAME_LOG="$log" "$pictra" "$1" >/dev/null 2>&1 &
  pid=$!
  line=""
  for _ in $(seq 3000); do # up to 30 s
    line=$(grep -m1 '^first-frame ' "$log" 2>/dev/null || true)
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  for child in $(pgrep -P "$pid" 2>/dev/null || true); do
    v=$(awk '/^VmHWM:/ {print $2}' "/proc/$child/status" 2>/dev/null || true)
    decoders=$(( decoders + ${v:-0} ))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$line" ] || { echo "pictra showed no frame for $1" >&2; exit 1; }
  end=${line#first-frame }
  echo "$(( (end - start) / 1000 )) $hwm $decoders"
}

# The whole process of a command, in microseconds.
process_time() {
  local start end
  start=$(date +%s%N); eval "$1" >/dev/null 2>&1; end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ms() { awk -v us="$1" 'BEGIN {printf "%.1f", us / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# RGBA bytes of the picture, in KiB.
rgba_kib=$(( 6000 * 4000 * 4 / 1024 ))
limit_kib=$(( rgba_kib + 35 * 1024 ))

# feh, when it is installed, on the same file: the time from its start to its first frame, taken
# as the moment the X server maps its window (bench_first_map hears of it without polling).
# A second argument is feh's options besides the geometry (--scale-down: fitted).
feh_time() {
  local out
  # shellcheck disable=SC2086
  out=$("$build/bench/bench_first_map" feh --geometry 1920x1080+0+0 ${2:-} "$1" 2>/dev/null) || { echo 0; return; }
  echo $(( ($(awk '$1 == "mapped" {print $2}' <<<"$out") - $(awk '$1 == "start" {print $2}' <<<"$out")) / 1000 ))
}

echo "pictra first frame under Xvfb 1920x1080, 24 MP (6000x4000): $runs runs each after a warm-up, alternating with the peers"
for kind in jpg jpg-fitted png png-fitted; do
  file="$work/24mp.${kind%-fitted}"
  rm -f "$XDG_CONFIG_HOME/Pictra_settings"
  label="${kind%-fitted}"; label="${label^^} at 1:1"; goal=0.5
  fehopts=""
  if [ $kind = jpg-fitted ]; then
    "$bench" fitted-settings "$XDG_CONFIG_HOME"
    label="JPEG fitted to the window"; goal=0.75
  fi
  if [ $kind = png-fitted ]; then
    "$bench" fitted-settings "$XDG_CONFIG_HOME"
    label="PNG fitted to the window"; goal=0.6; fehopts=--scale-down
  fi
  if [ ${kind%-fitted} = png ]; then
    peer_name="plain libpng read"; peer="'$bench' libpng '$file' 1"
  else
    peer_name=djpeg; peer="djpeg -outfile /dev/null '$file'"
  fi
  first_frame "$file" >/dev/null # warm the caches once
  process_time "$peer" >/dev/null
  first_frame "$file" 1 >/dev/null
  times=(); hwms=(); peers=(); fehs=(); inprocs=(); inhwms=(); dechwms=()
  for ((i = 0; i < runs; i++)); do
    read -r t h d < <(first_frame "$file")
    times+=("$t"); hwms+=("$h"); dechwms+=("$d")
    read -r t h _ < <(first_frame "$file" 1)
    inprocs+=("$t"); inhwms+=("$h")
    peers+=("$(process_time "$peer")")
    if [ $kind != jpg-fitted ] && command -v feh >/dev/null && [ -x "$build/bench/bench_first_map" ]; then
      fehs+=("$(feh_time "$file" "$fehopts")")
    fi
  done
  t=$(median "${times[@]}"); p=$(median "${peers[@]}"); h=$(median "${hwms[@]}")
  ti=$(median "${inprocs[@]}"); hi=$(median "${inhwms[@]}"); d=$(median "${dechwms[@]}")
  echo "$label: pictra $(ms "$t") ms to the first frame, $peer_name $(ms "$p") ms (whole file), ratio $(ratio "$t" "$p") (target: at most $goal)"
  echo "$label: decoding in pictra-decoder $(ms "$t") ms, in process $(ms "$ti") ms, ratio $(ratio "$t" "$ti") (target: at most 1.05)"
  echo "$label: peak memory at the first frame: viewer $(( h / 1024 )) MiB (in process $(( hi / 1024 )) MiB), its decoders $(( d / 1024 )) MiB"
  if [ ${#fehs[@]} -gt 0 ]; then
    f=$(median "${fehs[@]}")
    echo "$label: feh $(ms "$f") ms to its mapped window, ratio to $peer_name $(ratio "$f" "$p"); pictra / feh $(ratio "$t" "$f")"
  fi
  if [ "$h" -le "$limit_kib" ]; then
    verdict="within the target, $(( (limit_kib - h) / 1024 )) MiB to spare"
  else
    verdict="over the target by $(( (h - limit_kib) / 1024 )) MiB"
  fi
  echo "$label: peak memory $(( h / 1024 )) MiB at the first frame; target: the image's RGBA $(( rgba_kib / 1024 )) MiB + 35 MiB = $(( limit_kib / 1024 )) MiB; $verdict"
done
