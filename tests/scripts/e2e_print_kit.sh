#!/usr/bin/env bash
# End to end, printing through the kit on the Qt display: under Xvfb and openbox, the kit demo
# runs page setup and the print dialog (answered with Return, as a user would) against a CUPS
# server of the test's own (tests/scripts/lib/cups.sh), and its view, drawn at twice its size,
# comes out of the PDF printer as one page whose pixels, rendered by pdftoppm, show the drawing
# at that scale at the printable area's corner. Every step waits for its event with a bound.
# Skips (exit 77) when X, CUPS or a tool it needs cannot run here.
#   $1 build folder, $2 source folder
set -euo pipefail
build=$1
source=${2:-$(dirname "$0")/../..}
demo=$build/src/pictra-kit-demo
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/tests/scripts/e2e_lsan.supp"
# Under ThreadSanitizer: Qt's dialogs talk to D-Bus and paint on Qt's own pooled threads, inside
# those libraries alone; their accesses are not the kit's and are not looked at.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }ignore_noninstrumented_modules=1"
[ -x "$demo" ] || { echo "no demo program at $demo" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "no Xvfb, no X server can start"
for tool in openbox xdotool xprop pdfinfo pdftoppm convert; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
# shellcheck source=lib/cups.sh
. "$source/tests/scripts/lib/cups.sh"

work=$(mktemp -d)
pids=()
cleanup() {
  local i
  cups_stop
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/log" ] && sed "s/^/  log: /" "$work/log" >&2
  [ -f "$work/demo.out" ] && tail -c 3000 "$work/demo.out" | sed "s/^/  out: /" >&2
  cups_log | sed "s/^/  cups: /" >&2
  exit 1
}
wait_log() {
  for _ in $(seq $(( $2 * 10 ))); do
    grep -q -- "$1" "$work/log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

cups_start "$work"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || skip "the X server did not start: $(head -c 300 "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# The user's own CUPS and Qt settings stay out of it.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

openbox --sm-disable >"$work/openbox.out" 2>&1 &
pids+=($!)
wm=0
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { wm=1; break; }
  sleep 0.1
done
[ $wm = 1 ] || fail "the window manager did not start"

export PICTRA_DEMO_LOG=$work/log
: >"$work/log"
"$demo" >"$work/demo.out" 2>&1 &
pids+=($!)
wait_log '^ready' 15 || fail "the demo did not start"
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kit Demo$' | head -n1) ||
  fail "no demo window"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus --sync "$wid"

# Presses Return in the dialog titled $1 once it is shown.
answer() {
  wait_log "^dialog-shown $1" 15 || fail "no $1 dialog"
  local dialog
  dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1) ||
    fail "the $1 dialog is not on the screen"
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || xdotool windowfocus --sync "$dialog"
  xdotool key --clearmodifiers Return
}

xdotool key --window "$wid" --clearmodifiers ctrl+r
wait_log '^fill-red' 10 || fail "Fill Red did not arrive"
xdotool key --window "$wid" --clearmodifiers ctrl+u
answer "Page Setup"
wait_log '^page-setup status=0 ' 15 || fail "page setup was not confirmed"
xdotool key --window "$wid" --clearmodifiers ctrl+p
answer "Print"
wait_log '^print-dialog status=0' 15 || fail "the print dialog was not confirmed"
wait_log '^printed ok=1' 30 || fail "the job was not printed"

pdf=$(cups_wait_pdf 60) || fail "no PDF came out of the printer: $(ls -la "$cups_out")"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || fail "expected one page, got $pages"
size=$(pdfinfo "$pdf" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')
read -r width height <<<"$size"
logged=$(sed -n 's/^page-setup status=0 paper=\([0-9]*\)x\([0-9]*\)/\1 \2/p' "$work/log" | tail -n1)
[ "$(printf '%.0f %.0f' "$width" "$height")" = "$logged" ] ||
  fail "the page is $size points, page setup chose $logged"

# One pixel a point. The view's (0, 0, 199, 99) at scale 2 covers 400 x 200 points from the
# printable corner: blue, with the red rectangle of (50, 50, 149, 99) at (100, 100, 299, 199).
pdftoppm -r 72 -png -singlefile "$pdf" "$work/page" || fail "pdftoppm could not render the page"
read -r left top <<<"$(sed -n 's/^printed ok=1 at=\([0-9.]*\),\([0-9.]*\)/\1 \2/p' "$work/log")"
left=${left%.*} top=${top%.*}
colour() { # x y (points from the printable corner) -> "r,g,b"
  local x=$(( left + $1 )) y=$(( top + $2 ))
  convert "$work/page.png" -format "%[fx:int(255*p{$x,$y}.r+0.5)],%[fx:int(255*p{$x,$y}.g+0.5)],%[fx:int(255*p{$x,$y}.b+0.5)]" info:
}
near() { # "r,g,b" "r,g,b": within 24 a channel (the PDF's images may be compressed lossily)
  local r1 g1 b1 r2 g2 b2 d
  IFS=, read -r r1 g1 b1 <<<"$1"
  IFS=, read -r r2 g2 b2 <<<"$2"
  for d in $(( r1 - r2 )) $(( g1 - g2 )) $(( b1 - b2 )); do
    [ "${d#-}" -le 24 ] || return 1
  done
}
blue=0,128,255 red=255,0,0 white=255,255,255
check() { # x y expected what
  local got
  got=$(colour "$1" "$2")
  near "$got" "$3" || fail "$4 at ($1, $2): expected $3, got $got"
}
# Within three points of every edge: the scale is right, and the corner is where it belongs.
while read -r x y expected what; do
  check "$x" "$y" "${!expected}" "$what"
done <<'CHECKS'
20 20 blue the view's blue
380 180 blue the view's blue at the far corner
200 150 red the red rectangle
103 150 red the red rectangle's left edge, inside
96 150 blue the red rectangle's left edge, outside
296 150 red the red rectangle's right edge, inside
303 150 blue the red rectangle's right edge, outside
200 103 red the red rectangle's top, inside
200 96 blue the red rectangle's top, outside
200 196 red the red rectangle's bottom, inside
200 203 white the paper below the drawing
397 100 blue the drawing's right edge, inside
403 100 white the paper right of the drawing
CHECKS
echo "e2e print (kit): all checks passed"
