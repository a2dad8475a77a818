#!/usr/bin/env bash
# pictra-tool end to end: usage and exit codes, formats, identify, convert to PAM (compared with
# ImageMagick's decoding) and to other types, page selection, the error messages (in words, with
# file names escaped) and failed writes that must leave the target as it was.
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
# HEIF/AVIF and JPEG XL are read, not written.
for mime in image/heif image/avif image/jxl; do
  grep -q "in .*$mime" "$work/out" || fail "formats does not list $mime as read"
  grep -q "out.*$mime" "$work/out" && fail "formats lists $mime as written"
done
[ "$(grep -cE '^[0-9]+' "$work/out")" -eq 9 ] || fail "formats does not list 9 translators"

# identify: fields of each file; exit 1 when some file is not an image.
expect 0 "$tool" identify pages.tif a.png
grep -q "pages.tif: .*TIFF image, 30x20, RGB, 8 bits, 3 pages" "$work/out" || fail "identify pages.tif: $(cat "$work/out")"
grep -q "a.png: .*PNG image, 30x20, RGB, 8 bits, 1 page$" "$work/out" || fail "identify a.png: $(cat "$work/out")"
# The colour space in words: alpha is named.
expect 0 "$tool" identify c.png
grep -q "c.png: .*PNG image, 12x8, RGB with alpha, 8 bits, 1 page$" "$work/out" || fail "identify c.png: $(cat "$work/out")"
# The colour profile a file declares is named (a seed of the PNG fuzz corpus carries one).
p3png="${2:-$(dirname "$0")/../..}/fuzz/corpus/png/display_p3_icc.png"
expect 0 "$tool" identify "$p3png"
grep -q 'PNG image, 8x6, RGB, 8 bits, 1 page, profile "Display P3"$' "$work/out" \
  || fail "identify does not name the profile: $(cat "$work/out")"
expect 1 "$tool" identify a.png text.txt missing.png
grep -q "a.png" "$work/out" || fail "identify stopped before the good file"
grep -q "text.txt: no translator" "$work/err" || fail "no message for text.txt"
grep -q "missing.png: cannot open" "$work/err" || fail "no message for missing.png"

# Page counts stop at 10000: a GIF of 10001 one-pixel frames (the last one white, the others
# black) has "10000+" pages, page 10000 is read and page 10001 is not.
{ printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
  printf ',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00%.0s' $(seq 10000)
  printf ',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00;'; } > many.gif
expect 0 "$tool" identify many.gif
grep -q "many.gif: .*GIF image, 1x1, RGB, 8 bits, 10000+ pages$" "$work/out" || fail "identify many.gif: $(cat "$work/out")"
expect 0 "$tool" convert many.gif:10000 last.pam
cmp -s <(pam_pixels last.pam) <(printf '\x00\x00\x00\xff') || fail "page 10000 of many.gif is not black"
expect 1 "$tool" convert many.gif:10001 last.pam
grep -q "no such page: 10001 (the file has 10000+ pages; those past 10000 are not read)" "$work/err" \
  || fail "page 10001 of many.gif: $(cat "$work/err")"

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

# Failures are told in words: for every command that meets them, the message names the command
# and the trouble, and shows no status number. Rows: FILE | ROLE | WORDS, where ROLE is in (read
# by every command), decoded (read past the headers, so not by identify) or out (written).
mkfifo fifo.png
ln -s loop-b.png loop-a.png; ln -s loop-a.png loop-b.png
mkdir folder.png
head -c 300 a.png > truncated.png
failure_rows=(
  "fifo.png|in|cannot open: not a regular file"
  "missing.png|in|cannot open: no such file or folder"
  "loop-a.png|in|cannot open: too many levels of symbolic links"
  "folder.png|in|cannot open: is a folder"
  "text.txt|in|no translator reads this file"
  "truncated.png|decoded|cannot decode: the file is damaged or truncated"
  "no-folder/o.png|out|cannot create no-folder/o.png: no such file or folder"
  "text.txt/o.png|out|cannot create text.txt/o.png: a part of the path is not a folder"
  "folder.png|out|cannot create folder.png: is a folder"
  "loop-a.png|out|cannot create loop-a.png: too many levels of symbolic links"
)
for row in "${failure_rows[@]}"; do
  IFS='|' read -r file role words <<<"$row"
  if [ "$role" != out ]; then
    runs=("convert $file o.png" "scale $file o.png 4x4" "transform $file o.png cw")
    [ "$role" = decoded ] || runs+=("identify $file")
  else
    runs=("convert a.png $file" "scale a.png $file 4x4" "transform a.png $file cw")
  fi
  for run in "${runs[@]}"; do
    read -ra line <<<"$run"
    expect 1 timeout 60 "$tool" "${line[@]}"
    grep -q "^pictra-tool ${line[0]}: .*$words" "$work/err" || fail "$run: $(cat "$work/err")"
    ! grep -qE '[0-9]{5,}|error -?[0-9]' "$work/err" || fail "$run: a status number: $(cat "$work/err")"
    [ ! -e o.png ] || { fail "$run: left o.png"; rm -f o.png; }
  done
done

# A write that fails part way (here: past the file size limit, which holds for root as well)
# leaves the target as it was, old contents or none, and no temporary file; the same command
# without the limit succeeds.
convert -size 300x200 -seed 7 plasma:fractal -depth 8 big.png
write_rows=(
  "convert big.png old.pam"
  "convert big.png old.png"
  "convert big.png old.out --type image/gif"
  "scale big.png old.jpg 600x400"
  "transform big.png old.tif cw"
  "transform big.png old.webp invert"
)
limited() { bash -c 'trap "" XFSZ; ulimit -f 16; exec "$@"' limited "$@"; }
for run in "${write_rows[@]}"; do
  read -ra line <<<"$run"
  target=${line[2]}
  for before in old none; do
    rm -f "$target"
    [ "$before" = none ] || echo "old contents" > "$target"
    expect 1 limited "$tool" "${line[@]}"
    grep -q "^pictra-tool ${line[0]}: cannot write $target: [a-z]" "$work/err" \
      || fail "$run: $(cat "$work/err")"
    ! grep -qE '[0-9]{5,}|error -?[0-9]' "$work/err" || fail "$run: a status number: $(cat "$work/err")"
    if [ "$before" = none ]; then
      [ ! -e "$target" ] || fail "$run: a failed write left $target"
    else
      [ "$(cat "$target")" = "old contents" ] || fail "$run: a failed write changed $target"
    fi
    leftovers=$(ls | grep -F "$target." || true)
    [ -z "$leftovers" ] || { fail "$run: left $leftovers"; rm -f $leftovers; }
  done
  expect 0 "$tool" "${line[@]}"
  ! cmp -s <(echo "old contents") "$target" || fail "$run: did not replace $target"
done

# File names are printed escaped: one line per file whatever the name holds. Rows: the name as
# printf writes it | as identify prints it.
name_rows=(
  'new\nline.png|new\\nline.png'
  'tab\there.png|tab\\there.png'
  'back\\slash.png|back\\\\slash.png'
  'bell\a.png|bell\\x07.png'
  'esc\033[31mred.png|esc\\x1b[31mred.png'
  'bad\377byte.png|bad\\xffbyte.png'
  'overlong\300\257.png|overlong\\xc0\\xaf.png'
  'nel\302\205.png|nel\\xc2\\x85.png'
  'separator\342\200\250.png|separator\\xe2\\x80\\xa8.png'
  'caf\303\251.png|caf\303\251.png'
)
mkdir names && cd names
files=()
for row in "${name_rows[@]}"; do
  IFS='|' read -r raw _ <<<"$row"
  name=$(printf "$raw"); cp ../a.png "$name"; files+=("$name")
done
expect 0 "$tool" identify "${files[@]}"
[ "$(wc -l < "$work/out")" -eq "${#name_rows[@]}" ] || fail "identify split its lines: $(cat "$work/out")"
for row in "${name_rows[@]}"; do
  IFS='|' read -r _ printed <<<"$row"
  want=$(printf "$printed")
  grep -qxF "$want: translator 1 (PNG images), PNG image, 30x20, RGB, 8 bits, 1 page" "$work/out" \
    || fail "identify did not print $want: $(cat "$work/out")"
done
expect 1 "$tool" identify "$(printf 'gone\nmissing.png')"
[ "$(cat "$work/err")" = 'pictra-tool identify: gone\nmissing.png: cannot open: no such file or folder' ] \
  || fail "missing file with a newline: $(cat "$work/err")"
cd "$work"

[ "$failures" -eq 0 ] && echo "pictra-tool: all checks passed"
exit $((failures > 0))
