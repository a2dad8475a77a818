#!/usr/bin/env bash
# pictra-tool's options across its image commands: one table of command lines, each run through
# convert, scale and transform alike, checking the exit status, the kind of file written (or that
# none was) and the message. Then the top-level options (--version, --help).
# Arguments: the build folder and the source folder.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
tool="$build/src/pictra-tool"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cd "$work"
convert -size 30x20 gradient:red-blue -depth 8 a.png
convert -size 30x20 gradient:green-white -depth 8 b.png
convert a.png b.png -compress LZW pages.tif
convert b.png -depth 8 rgba:page2.rgba

# What each command adds after OUT so that the result has the input's pixels unchanged.
declare -A extra=([convert]="" [scale]="30x20" [transform]="mirror-lr mirror-lr")
commands=(convert scale transform)

# The kind of file $1 is: BMP, PNG, JPEG, TIFF, PAM, none, or other.
kind_of() {
  if [ ! -e "$1" ]; then echo none
  elif [ "$(head -c 3 "$1")" = $'P7\n' ]; then echo PAM
  else identify -format '%m' "$1" 2>/dev/null | sed 's/^BMP3$/BMP/' || echo other
  fi
}

# Rows: STATUS | KIND | OUT | ARGUMENTS | MESSAGE
#   STATUS  one exit status for every command, or convert/scale/transform
#   KIND    what OUT must be afterwards; PAGE2 is a PNG with the pixels of page 2 of pages.tif
#   OUT     the output's name in ARGUMENTS, where the command's own arguments are put after it
#   MESSAGE text stderr must contain (empty: nothing checked)
rows=(
  # The output type from --type, in both spellings, by alias and in any case.
  "0|BMP|o.bmp|a.png o.bmp --type image/x-bmp|"
  "0|BMP|o.bmp|a.png o.bmp --type=image/x-bmp|"
  "0|BMP|o.out|a.png o.out --type image/bmp|"
  "0|PNG|o.out|a.png o.out --type IMAGE/PNG|"
  "0|TIFF|o.out|--type image/tiff a.png o.out|"
  # --type wins over the name.
  "0|BMP|o.png|a.png o.png --type image/bmp|"
  # The output type from the name, in any case.
  "0|PNG|o.png|a.png o.png|"
  "0|BMP|o.bmp|a.png o.bmp|"
  "0|JPEG|o.JPG|a.png o.JPG|"
  "0|PAM|o.pam|a.png o.pam|"
  "0|PAM|o.PAM|a.png o.PAM|"
  "0|PAM|o.bin|a.png o.bin --type image/x-portable-arbitrarymap|"
  # No type to be had.
  "2|none|o.xyz|a.png o.xyz|does not tell the output type"
  "2|none|noext|a.png noext|does not tell the output type"
  "2|none|o.ppm|a.png o.ppm|no translator writes image/x-portable-pixmap"
  "2|none|o.png|a.png o.png --type image/x-nothing|no translator writes \"image/x-nothing\""
  # Bad --type values.
  "2|none|o.png|a.png o.png --type|--type needs a MIME type"
  "2|none|o.png|a.png o.png --type=|--type needs a MIME type"
  "2|none|o.png|a.png o.png --type image/p;ng|not \"image/p;ng\""
  "2|none|o.png|a.png o.png --type image/png --type image/bmp|--type is given twice"
  # Options a command does or does not take.
  "2/0/2|PNG|o.png|a.png o.png --dither|"
  "2/0/2|PNG|o.png|a.png o.png --threads 2|"
  "2/0/2|PNG|o.png|a.png o.png --threads=3|"
  "2|none|o.png|a.png o.png --threads=0 --dither|"
  "2|none|o.png|a.png o.png --dither=yes|"
  "2|none|o.png|a.png o.png --bogus|unknown option \"--bogus\""
  "2|none|o.png|a.png o.png -x|unknown option \"-x\""
  # "--" ends the options; "-" alone is an argument.
  "0|PNG|-o.png|a.png -- -o.png|"
  "0|PNG|-|a.png - --type image/png|"
  # Page selection, and pages that are not there.
  "0|PAGE2|o.png|pages.tif:2 o.png|"
  "1|none|o.png|pages.tif:3 o.png|no such page: 3 (the file has 2 pages)"
  "1|none|o.png|a.png:2 o.png|no such page: 2 (the file has 1 page)"
  "2|none|o.png|a.png:0 o.png|bad page number"
  # Argument counts.
  "2|none|o.png|a.png|missing arguments"
  "2|none|o.png||missing arguments"
  # --help answers on stdout and does nothing else.
  "0|none|o.png|a.png o.png --help|"
)

n=0
for row in "${rows[@]}"; do
  IFS='|' read -r statuses kind out args message <<<"$row"
  read -ra words <<<"$args"
  for index in 0 1 2; do
    command=${commands[$index]}
    want=$statuses
    [[ $statuses == */* ]] && want=$(cut -d/ -f$((index + 1)) <<<"$statuses")
    n=$((n + 1)); dir="$work/run$n"; mkdir "$dir"; cp a.png pages.tif "$dir"
    line=()
    for word in "${words[@]}"; do
      line+=("$word")
      [ "$word" = "$out" ] && line+=(${extra[$command]})
    done
    what="$command ${line[*]}"
    (cd "$dir" && "$tool" "$command" "${line[@]}" >stdout 2>stderr); got=$?
    [ "$got" = "$want" ] || { fail "$what: exit $got, wanted $want -- $(cat "$dir/stderr")"; continue; }
    [ -z "$message" ] || grep -qF -- "$message" "$dir/stderr" \
      || fail "$what: no \"$message\" in: $(cat "$dir/stderr")"
    expected=$kind
    if [ "$got" != 0 ]; then
      grep -q "^pictra-tool $command: " "$dir/stderr" \
        || fail "$what: the message does not name the command: $(cat "$dir/stderr")"
      expected=none
    fi
    file="$dir/$out"
    case $expected in
      PAGE2)
        [ "$(kind_of "$file")" = PNG ] && cmp -s <(convert "$file" -depth 8 rgba:-) page2.rgba \
          || fail "$what: not the pixels of page 2" ;;
      *)
        [ "$(kind_of "$file")" = "$expected" ] \
          || fail "$what: wrote $(kind_of "$file"), wanted $expected" ;;
    esac
    leftovers=$(find "$dir" -name '*.pictra-tmp' -o -name '*.tmp-*')
    [ -z "$leftovers" ] || fail "$what: left $leftovers"
  done
done

# A file-size limit below the output: the write fails with a message (the limit's signal does not
# kill the tool) and leaves neither OUT nor a temporary file.
mkdir -p "$work/limit"
( ulimit -f 1; exec "$tool" convert a.png "$work/limit/o.bmp" ) 2>"$work/limit.err"
status=$?
[ $status -ne 0 ] && [ $status -lt 128 ] || fail "convert past the file-size limit: exit $status"
[ -s "$work/limit.err" ] || fail "convert past the file-size limit said nothing"
[ -z "$(ls -A "$work/limit")" ] || fail "convert past the file-size limit left $(ls -A "$work/limit")"

# --help of each command: its usage on stdout, exit 0, nothing written.
for command in convert formats identify scale transform; do
  "$tool" "$command" --help >"$work/help" 2>&1 || fail "$command --help: exit $?"
  grep -q "^usage: pictra-tool $command" "$work/help" || fail "$command --help: $(cat "$work/help")"
done
grep -qF "[--type MIME] [--dither] [--threads N]" <("$tool" scale --help) \
  || fail "scale --help does not list its options"

# --version: the project's version, from the top-level CMakeLists.txt.
version=$(sed -n 's/^project(Pictra VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in $source_dir/CMakeLists.txt"
[ "$("$tool" --version)" = "pictra-tool $version" ] || fail "--version: $("$tool" --version)"

[ "$failures" -eq 0 ] && echo "tool options: all checks passed"
exit $((failures > 0))
