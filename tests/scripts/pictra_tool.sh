#!/usr/bin/env bash
# pictra-tool end to end: usage and exit codes, formats, identify, convert to PAM (compared with
# ImageMagick's decoding) and to other types, page selection and the error messages.
# Arguments: the build folder and the source folder.
set -uo pipefail
# ImageMagick makes and checks the images; without it the test cannot run here (exit 77: skipped).
for t in convert identify; do command -v "$t" >/dev/null || { echo "SKIP: no $t (ImageMagick)"; exit 77; }; done
build=$(cd "$1" && pwd)
tool="$build/src/pictra-tool"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect STATUS COMMAND...: runs the command, checks its exit status, keeps stdout/stderr.
expect() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"; local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got (wanted $want): $* -- $(cat "$work/err")"
}

# The pixel bytes of a PAM file (after ENDHDR).
pam_pixels() {
  local at; at=$(grep -abo -m1 ENDHDR "$1" | cut -d: -f1)
  [ -n "$at" ] && tail -c +$((at + 8)) "$1"
}

cd "$work"
convert -size 30x20 gradient:red-blue -depth 8 a.png
convert -size 30x20 gradient:green-white -depth 8 b.png
convert -size 12x8 xc:'rgba(10,200,30,0.5)' c.png
convert a.png b.png c.png -compress LZW pages.tif
printf 'not an image' > text.txt

# Usage.
expect 2 "$tool"
grep -q "convert" "$work/err" && grep -q "identify" "$work/err" && grep -q "formats" "$work/err" \
  || fail "usage does not list the commands"
expect 2 "$tool" no-such-command
grep -q 'unknown command "no-such-command"' "$work/err" || fail "no message for an unknown command"

# formats: every translator with its id and output formats.
expect 0 "$tool" formats
for mime in image/png image/jpeg image/tiff image/gif image/webp image/bmp image/x-be-bitmap; do
  grep -q "out.*$mime" "$work/out" || fail "formats does not list $mime"
done
[ "$(grep -cE '^[0-9]+' "$work/out")" -eq 7 ] || fail "formats does not list 7 translators"

# identify: fields of each file; exit 1 when some file is not an image.
expect 0 "$tool" identify pages.tif a.png
grep -q "pages.tif: .*TIFF image, 30x20, B_RGB32, 3 pages" "$work/out" || fail "identify pages.tif: $(cat "$work/out")"
grep -q "a.png: .*PNG image, 30x20, B_RGB32, 1 page$" "$work/out" || fail "identify a.png: $(cat "$work/out")"
expect 1 "$tool" identify a.png text.txt missing.png
grep -q "a.png" "$work/out" || fail "identify stopped before the good file"
grep -q "text.txt: no translator" "$work/err" || fail "no message for text.txt"
grep -q "missing.png: cannot open" "$work/err" || fail "no message for missing.png"

# convert to PAM equals ImageMagick's pixels, page by page.
for page in 1 2 3; do
  expect 0 "$tool" convert "pages.tif:$page" "p$page.pam"
  head -c 100 "p$page.pam" | grep -q "TUPLTYPE RGB_ALPHA" || fail "page $page: not an RGB_ALPHA PAM"
  cmp -s <(pam_pixels "p$page.pam") <(convert "pages.tif[$((page - 1))]" -depth 8 rgba:-) \
    || fail "page $page differs from ImageMagick"
done
expect 1 "$tool" convert pages.tif:4 p4.pam
grep -q "no such page" "$work/err" || fail "no message for a missing page"

# convert to another type, then identify the result.
expect 0 "$tool" convert pages.tif:2 out.webp --type image/webp
expect 0 "$tool" identify out.webp
grep -q "WebP image, 30x20" "$work/out" || fail "converted file: $(cat "$work/out")"
expect 0 "$tool" convert out.webp back.pam
cmp -s <(pam_pixels back.pam) <(pam_pixels p2.pam) || fail "lossless WebP round trip differs"

# Failures: unknown type, missing output type, unreadable input, unwritable output.
expect 2 "$tool" convert a.png out.xyz --type image/x-nothing
grep -q 'no translator writes "image/x-nothing"' "$work/err" || fail "no message for an unknown type"
expect 2 "$tool" convert a.png out.xyz
expect 2 "$tool" convert a.png
expect 1 "$tool" convert text.txt t.pam
expect 1 "$tool" convert a.png /nonexistent/dir/x.pam
grep -q "cannot create" "$work/err" || fail "no message for an unwritable output"

[ "$failures" -eq 0 ] && echo "pictra-tool: all checks passed"
exit $((failures > 0))
