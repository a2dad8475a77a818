#!/usr/bin/env bash
# pictra-tool scale and transform end to end: sizes, quarter turns, mirrors and inversion checked
# against ImageMagick's own operations, and the error exits.
# Usage: tool_scale_transform.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# ImageMagick makes and checks the images; without it the test cannot run here (exit 77: skipped).
for t in convert identify compare; do command -v "$t" >/dev/null || { echo "SKIP: no $t (ImageMagick)"; exit 77; }; done
tool=$1/src/pictra-tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
same() { # a b: every pixel equal
	local ae
	ae=$(compare -metric AE "$1" "$2" null: 2>&1) || true
	[ "$ae" = 0 ] || fail "$1 and $2 differ in $ae pixels"
}
size() { identify -format '%wx%h' "$1"; }
expect_exit() { # status command...
	local want=$1 got=0
	shift
	"$@" 2>/dev/null || got=$?
	[ "$got" = "$want" ] || fail "exit $got, wanted $want: $*"
}

convert -size 13x7 gradient:red-blue -depth 8 in.png
convert -size 13x7 xc:none -fill '#12345680' -draw 'rectangle 2,1 9,5' -depth 8 alpha.png

# Scaling: the asked size, in the output's format, from every kind of input.
"$tool" scale in.png up.png 40x21
[ "$(size up.png)" = 40x21 ] || fail "enlarged size $(size up.png)"
"$tool" scale in.png down.jpg 5x3 --threads 2
[ "$(identify -format %m down.jpg)" = JPEG ] || fail "not written as JPEG"
[ "$(size down.jpg)" = 5x3 ] || fail "shrunk size"
"$tool" scale alpha.png dither.png 26x14 --dither
[ "$(size dither.png)" = 26x14 ] || fail "dithered size"
# Equal size copies the pixels.
"$tool" scale in.png same.png 13x7
same in.png same.png
# A dithered palette colour stays exactly that colour.
convert -size 9x9 xc:'#33cc66' -depth 8 palette.png
"$tool" scale palette.png palette-up.png 20x20 --dither
[ "$(convert palette-up.png -format %k info:)" = 1 ] || fail "palette colour dithered into others"
[ "$(convert palette-up.png -format '%[hex:p{7,3}]' info:)" = 33CC66 ] || fail "palette colour changed"

# Transforms match ImageMagick's.
"$tool" transform in.png cw.png cw
convert in.png -rotate 90 im-cw.png
same cw.png im-cw.png
"$tool" transform in.png ccw.png ccw
convert in.png -rotate -90 im-ccw.png
same ccw.png im-ccw.png
"$tool" transform in.png lr.png mirror-lr
convert in.png -flop im-lr.png
same lr.png im-lr.png
"$tool" transform in.png tb.png mirror-tb
convert in.png -flip im-tb.png
same tb.png im-tb.png
"$tool" transform in.png inv.png invert
convert in.png -negate im-inv.png
same inv.png im-inv.png
# In the given order, and with alpha kept by inversion.
"$tool" transform alpha.png chain.png mirror-lr cw invert invert
convert alpha.png -flop -rotate 90 im-chain.png
same chain.png im-chain.png
"$tool" transform in.png round.png cw cw cw cw
same in.png round.png

# Errors: usage (2), unreadable input (1), unknown output type (2).
expect_exit 2 "$tool" scale in.png o.png 0x5
expect_exit 2 "$tool" scale in.png o.png 12
expect_exit 2 "$tool" scale in.png o.png 5x5 --threads none
expect_exit 2 "$tool" scale in.png
expect_exit 2 "$tool" transform in.png o.png spin
expect_exit 2 "$tool" transform in.png o.png
expect_exit 1 "$tool" transform missing.png o.png cw
echo "not an image" >junk.png
expect_exit 1 "$tool" scale junk.png o.png 4x4
expect_exit 2 "$tool" transform in.png o.unknown cw
[ ! -e o.png ] && [ ! -e o.unknown ] || fail "a failed command left an output file"
echo "scale and transform: ok"
