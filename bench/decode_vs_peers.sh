#!/usr/bin/env bash
# Decode speed of the roster against named peers, measured in the same run:
#  - a 24 MP JPEG: the whole process (start, read, decode) of `bench_decode once` against
#    libjpeg-turbo's djpeg writing to /dev/null, and the in-process median of the roster decode;
#  - a 24 MP PNG: the roster against a plain libpng read loop with the same output layout, both
#    in process;
#  - peak memory growth of a 48 MP decode into an empty BBitmapStream against the bitmap's size.
# Usage: bench/decode_vs_peers.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd); runs=${2:-7}
bench="$build/bench/bench_decode"
[ -x "$bench" ] || { echo "no $bench: configure with -DPICTRA_BENCH=ON" >&2; exit 1; }
command -v djpeg >/dev/null || { echo "djpeg missing (package libjpeg-turbo-progs)" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$bench" prepare "$work"

# Median wall times, in milliseconds, of two commands run RUNS times each, alternating so that
# both see the same load of the machine. Prints "MEDIAN_A MEDIAN_B".
wall_medians() {
  local a=() b=() i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N); eval "$1" >/dev/null; end=$(date +%s%N); a+=($(( (end - start) / 1000 )))
    start=$(date +%s%N); eval "$2" >/dev/null; end=$(date +%s%N); b+=($(( (end - start) / 1000 )))
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {printf "%.1f", v[int((NR+1)/2)]/1000}'; }
  echo "$(median "${a[@]}") $(median "${b[@]}")"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "files: 24 MP JPEG $(du -h "$work/24mp.jpg" | cut -f1), 24 MP PNG $(du -h "$work/24mp.png" | cut -f1); $runs runs each"
read -r ours peer < <(wall_medians "'$bench' once '$work/24mp.jpg'" "djpeg -outfile /dev/null '$work/24mp.jpg'")
inproc=$("$bench" roster "$work/24mp.jpg" "$runs")
echo "JPEG 24 MP: roster process ${ours} ms, djpeg process ${peer} ms, ratio $(ratio "$ours" "$peer") (roster decode alone ${inproc} ms)"
ours=$("$bench" roster "$work/24mp.png" "$runs")
peer=$("$bench" libpng "$work/24mp.png" "$runs")
echo "PNG 24 MP: roster ${ours} ms, plain libpng loop ${peer} ms, ratio $(ratio "$ours" "$peer")"
"$bench" memory "$work/48mp.jpg"
