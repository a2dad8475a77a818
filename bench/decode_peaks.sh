#!/usr/bin/env bash
# Peak memory of decodes that keep more than the bitmap on the way, against the bitmap's size:
# each file decoded once into an empty BBitmapStream in a process of its own (`bench_decode
# memory`: the growth of the process's high-water mark):
#  - progressive JPEGs: 12000 x 12000 4:2:0 and 8192 x 8192 4:4:4, upright and turned by EXIF
#    orientation 6 (whose coefficients cannot live in the bitmap);
#  - 8192 x 8192 AVIF (libavif and dav1d): 4:4:4, 4:2:0, 10-bit 4:4:4, with alpha; and HEIC
#    (libheif and libde265).
# Usage: bench/decode_peaks.sh BUILD_DIR   (BUILD_DIR configured with -DPICTRA_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd)
bench="$build/bench/bench_decode"
[ -x "$bench" ] || { echo "no $bench: configure with -DPICTRA_BENCH=ON" >&2; exit 1; }
for tool in vips avifenc heif-enc; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# A picture of gradients with detail in every block: x, y, and a pattern of both.
picture() { # SIDE_X SIDE_Y BANDS OUT.v
  vips xyz "$work/xy.v" "$1" "$2"
  vips bandjoin_const "$work/xy.v" "$work/xyc.v" 128
  [ "$3" = 4 ] && vips bandjoin_const "$work/xyc.v" "$work/xyc4.v" 200 && mv "$work/xyc4.v" "$work/xyc.v"
  vips cast "$work/xyc.v" "$4" uchar
  rm -f "$work/xy.v" "$work/xyc.v"
}
picture 12000 12000 3 "$work/p12.v"
picture 8192 8192 3 "$work/p8.v"
picture 8192 8192 4 "$work/p8a.v"
vips jpegsave "$work/p12.v" "$work/prog12k-420.jpg" --interlace --subsample-mode on --Q 85
vips jpegsave "$work/p8.v" "$work/prog8k-444.jpg" --interlace --subsample-mode off --Q 85
# The same with an EXIF block saying orientation 6, right after the start of image.
for f in prog12k-420 prog8k-444; do
  { printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00'
    printf '\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
    tail -c +3 "$work/$f.jpg"; } >"$work/$f-turned.jpg"
done
vips pngsave "$work/p8.v" "$work/p8.png" --compression 1
vips pngsave "$work/p8a.v" "$work/p8a.png" --compression 1
avifenc -s 10 -j 8 -y 444 "$work/p8.png" "$work/avif8k-444.avif" >/dev/null
avifenc -s 10 -j 8 -y 420 "$work/p8.png" "$work/avif8k-420.avif" >/dev/null
avifenc -s 10 -j 8 -y 444 -d 10 "$work/p8.png" "$work/avif8k-444-10bit.avif" >/dev/null
avifenc -s 10 -j 8 -y 444 "$work/p8a.png" "$work/avif8k-444-alpha.avif" >/dev/null
heif-enc -q 80 -o "$work/heic8k.heic" "$work/p8.png" >/dev/null
rm -f "$work"/*.v "$work"/*.png

for f in prog12k-420.jpg prog12k-420-turned.jpg prog8k-444.jpg prog8k-444-turned.jpg \
         avif8k-444.avif avif8k-420.avif avif8k-444-10bit.avif avif8k-444-alpha.avif heic8k.heic; do
  line=$("$bench" memory "$work/$f")
  # "WxH decode …: bitmap B MiB, peak memory growth P MiB (…)"
  ratio=$(echo "$line" | sed -E 's/.*bitmap ([0-9.]+) MiB, peak memory growth ([0-9.]+) MiB.*/\1 \2/' |
          awk '{printf "%.2f", $2 / $1}')
  printf '%-26s %s: %sx the bitmap\n' "$f" "$line" "$ratio"
done
