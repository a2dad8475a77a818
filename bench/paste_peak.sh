#!/usr/bin/env bash
# Another program's large PNG offered to the real `pictra` under Xvfb (xclip) and pasted: the peak
# memory over the bitmap (width x height x 4 bytes) that the offer costs an idle program (until a
# round trip through its application thread, File > Open, shows it has looked at the offer) and
# that the paste costs, each from the resident memory before it (the peak is reset through
# /proc/PID/clear_refs), and the time from Ctrl+V until the paste shows. Medians of the runs.
# Figures are printed only.
#   bench/paste_peak.sh BUILD [SIZE...] [-- PICTRA]   sizes in pixels a side (default 10000 16000)
set -euo pipefail
build=$1
shift
sizes=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do sizes+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
pictra=${1:-$build/src/pictra}
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 16000)
source=$(cd "$(dirname "$0")/.." && pwd)
lib=$source/tests/scripts/lib
. "$lib/common.sh"
. "$lib/x11.sh"
. "$lib/clipboard_cases.sh"
x11_start 1024x768
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
# The shown image in a folder of its own: the big PNG beside it would be preloaded as a neighbour.
mkdir -p "$work/shown"
convert -size 200x160 'xc:rgb(0,255,0)' "$work/shown/a.png"
runs=${PASTE_RUNS:-3}

for size in "${sizes[@]}"; do
  clipboard_large_png "$work/big.png" "$size" "$size" 200,30,90
  bitmap_kb=$((size * size * 4 / 1024))
  times=() ratios=() offers=()
  for run in $(seq "$runs"); do
    "$pictra" "$work/shown/a.png" >"$work/pictra.out" 2>&1 &
    app=$!
    e2e_track_program $app
    ui_wait_window "$work/shown/a.png" 20 || fail "no window"
    win=$(ui_window "$work/shown/a.png")
    rss=$(clipboard_kb $app VmRSS)
    echo 5 >"/proc/$app/clear_refs"
    clipboard_offer "$work/big.png"
    ui_key ctrl+o
    ui_wait_window Open 120 || fail "no open panel"
    peak=$(clipboard_kb $app VmHWM)
    offers+=("$(awk -v p="$peak" -v r="$rss" -v b="$bitmap_kb" 'BEGIN {printf "%.2f", (p - r) / b}')")
    ui_activate "$(ui_window Open)"
    ui_key Escape
    wait_for '[ -z "$(ui_window Open)" ]' 10 || fail "the open panel did not close"
    ui_activate "$win"
    rss=$(clipboard_kb $app VmRSS)
    echo 5 >"/proc/$app/clear_refs"
    start=$(date +%s%N)
    ui_key ctrl+v
    ui_wait_pixel "$win" 5 26 200,30,90 120 || fail "the paste did not show"
    times+=($((($(date +%s%N) - start) / 1000000)))
    peak=$(clipboard_kb $app VmHWM)
    ratios+=("$(awk -v p="$peak" -v r="$rss" -v b="$bitmap_kb" 'BEGIN {printf "%.2f", (p - r) / b}')")
    kill -TERM $app
    wait_for "! kill -0 $app" 30 || fail "pictra did not end"
    wait $app || true
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
  echo "${size} x ${size} PNG ($((bitmap_kb / 1024)) MB bitmap), median of $runs: offered to an idle program $(median "${offers[@]}")x the bitmap (runs: ${offers[*]}); pasted $(median "${ratios[@]}")x (runs: ${ratios[*]}); Ctrl+V to shown $(median "${times[@]}") ms"
done
