#!/usr/bin/env bash
# Decode speed of the HEIF/AVIF and JPEG XL translators, and what colour conversion costs,
# against peers measured in the same run, all in process (median of RUNS after a warm-up):
#  - 24 MP AVIF (avifenc), HEIC (heif-enc) and JPEG XL (cjxl) files made from bench_decode's
#    picture: the roster against libheif / libjxl decoding to interleaved 8-bit pixels plainly;
#  - the 24 MP AVIF (4:4:4 and 4:2:0), whole processes: `bench_decode once` (start, read, decode
#    through libavif and dav1d, convert into the bitmap) against `avifdec -j all --info`, which
#    decodes on every core and converts nothing (the library's whole decode);
#  - a 24 MP JPEG with a Display P3 profile against the same JPEG without it: the roster both
#    times, so the difference is the conversion to sRGB through lcms2.
# Usage: bench/codecs_vs_peers.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd); runs=${2:-7}
codecs="$build/bench/bench_codecs"
decode="$build/bench/bench_decode"
for b in "$codecs" "$decode"; do
  [ -x "$b" ] || { echo "no $b: configure with -DPICTRA_BENCH=ON" >&2; exit 1; }
done
for tool in avifenc avifdec heif-enc cjxl convert; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$decode" prepare "$work"
avifenc -s 8 -j 8 --min 20 --max 30 "$work/24mp.png" "$work/24mp.avif" >/dev/null
avifenc -s 8 -j 8 -y 420 --min 20 --max 30 "$work/24mp.png" "$work/24mp420.avif" >/dev/null
heif-enc -q 80 -o "$work/24mp.heic" "$work/24mp.png" >/dev/null
cjxl -e 3 -d 1 "$work/24mp.png" "$work/24mp.jxl" >/dev/null 2>&1
"$codecs" profile "$work/p3.icc"
convert "$work/24mp.png" -quality 90 "$work/plain.jpg"
convert "$work/24mp.png" -quality 90 -profile "$work/p3.icc" "$work/p3.jpg"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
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
# In-process median of MODE on FILE, after one warm-up decode.
median() { "$codecs" "$1" "$2" 1 >/dev/null; "$codecs" "$1" "$2" "$runs"; }

echo "24 MP files: AVIF $(du -h "$work/24mp.avif" | cut -f1), HEIC $(du -h "$work/24mp.heic" | cut -f1)," \
     "JPEG XL $(du -h "$work/24mp.jxl" | cut -f1); $runs runs each"
for f in avif heic; do
  ours=$(median roster "$work/24mp.$f"); peer=$(median libheif "$work/24mp.$f")
  echo "${f^^} 24 MP: roster ${ours} ms, plain libheif ${peer} ms, ratio $(ratio "$ours" "$peer")"
done
for f in 24mp:4:4:4 24mp420:4:2:0; do
  file=${f%%:*}; chroma=${f#*:}
  read -r ours peer < <(wall_medians "'$decode' once '$work/$file.avif'" "avifdec -j all --info '$work/$file.avif'")
  echo "AVIF 24 MP $chroma, whole process: roster ${ours} ms, avifdec -j all ${peer} ms, ratio $(ratio "$ours" "$peer")"
done
ours=$(median roster "$work/24mp.jxl"); peer=$(median libjxl "$work/24mp.jxl")
echo "JPEG XL 24 MP: roster ${ours} ms, plain libjxl ${peer} ms, ratio $(ratio "$ours" "$peer")"
with=$(median roster "$work/p3.jpg"); without=$(median roster "$work/plain.jpg")
echo "JPEG 24 MP with a Display P3 profile: roster ${with} ms, without the profile ${without} ms," \
     "ratio $(ratio "$with" "$without")"
