#!/usr/bin/env bash
# End to end: dragging a selection out of `pictra` on the Qt display under Xvfb and openbox,
# with xdotool. A selection dragged from one document window into another (two windows of one
# process) lands there as a floating selection, held where it was grabbed; dragged onto a drop
# target of another program (pictra-drop-target, a small Qt program of the tests) it yields a
# file in the format the target chose with the selection's pixels: "Bitmap Clip.png" for a
# target that takes text/uri-list, as a file manager does, and the bytes for one that takes an
# image type. The files given out are gone when the program has quit. Exits 77 (a skip) when the
# X server or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra target -- "$@"
. "$lib/x11.sh"
x11_start 1024x768

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR" "$work/img" "$work/uri" "$work/bytes"
img=$work/img
# a.png: 200 x 160 in four quadrants, red | blue over green | yellow; b.png a plain teal.
convert -size 200x160 'xc:rgb(255,0,0)' \
  -fill 'rgb(0,0,255)' -draw 'rectangle 100,0 199,79' \
  -fill 'rgb(0,255,0)' -draw 'rectangle 0,80 99,159' \
  -fill 'rgb(255,255,0)' -draw 'rectangle 100,80 199,159' "$img/a.png"
convert -size 120x90 'xc:rgb(0,128,128)' "$img/b.png"
R=255,0,0 B=0,0,255 G=0,255,0 Y=255,255,0 T=0,128,128

# The colour at ($2, $3) of a screenshot of window $1, "r,g,b".
pixel() {
  import -window "$1" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
wait_pixel() { # id x y colour seconds
  wait_for "[ \"\$(pixel $1 $2 $3)\" = '$4' ]" "$5"
}
# The colour of pixel ($2, $3) of image file $1.
file_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
E2E_LOGS+=("$work/pictra.out")
"$pictra" "$img/a.png" "$img/b.png" >"$work/pictra.out" 2>&1 &
app=$!
e2e_track_program "$app"
wait_for "[ -n \"\$(ui_window '$img/a.png')\" ] && [ -n \"\$(ui_window '$img/b.png')\" ]" 20 \
  || fail "pictra showed no windows for a.png and b.png"
a=$(ui_window "$img/a.png")
b=$(ui_window "$img/b.png")
xdotool windowmove "$a" 20 40
xdotool windowmove "$b" 560 40
wait_for '[ "$(ui_origin "$b")" != "$(ui_origin "$a")" ]' 10 || fail "the windows did not move apart"

# A selection of 40 x 40 image pixels across the four quadrants, (80, 60) to (119, 99); the
# image sits at 1:1 right below the menu bar, 21 units down, and (both windows being wider than
# their images) right of the left margin and frame, 17 units in.
l=17
ui_activate "$a"
wait_pixel "$a" $l 21 $R 10 || fail "a.png is not shown (its first pixel is $(pixel "$a" $l 21))"
# The button is held until the selection's outline (dashes of black one pixel outside it) shows
# below its far corner: the view follows the pointer while it asks for the buttons.
xdotool mousemove --window "$a" $((l + 80)) 81 mousedown 1
xdotool mousemove --window "$a" $((l + 100)) 100 mousemove --sync --window "$a" $((l + 119)) 120
wait_for "[ \$(ui_black_in_row $a $((l + 79)) 121 42) -ge 4 ]" 10 \
  || { xdotool mouseup 1; fail "no selection outline below (80, 60)-(119, 99) while dragging"; }
xdotool mouseup 1

# --- Into the other window: held 10 pixels right of and below the selection's corner, dropped
# over b's pixel (30, 30): the selection floats there from (20, 20) --------------------------
x11_drag "$a" $((l + 90)) 91 "$b" $((l + 30)) 51 40x40 || fail "pressing inside the selection started no drag"
for check in "25 46 $R" "55 46 $B" "25 76 $G" "55 76 $Y" "10 30 $T" "70 90 $T"; do
  set -- $check
  wait_pixel "$b" $((l + $1)) "$2" "$3" 10 || fail "b shows $(pixel "$b" $((l + $1)) "$2") at ($((l + $1)), $2), not $3"
done
# The source keeps its image and its selection where they were.
for check in "85 86 $R" "115 86 $B" "85 116 $G" "115 116 $Y"; do
  set -- $check
  [ "$(pixel "$a" $((l + $1)) "$2")" = "$3" ] || fail "a shows $(pixel "$a" $((l + $1)) "$2") at ($((l + $1)), $2), not $3"
done

# --- Onto a drop target of another program that takes a file list: the file it copies ------
"$target" "$work/uri" >"$work/target-uri.out" 2>&1 &
e2e_track $!
E2E_LOGS+=("$work/target-uri.out")
wait_for '[ -n "$(ui_window "Drop Target")" ]' 10 || fail "the drop target did not appear"
t=$(ui_window "Drop Target")
xdotool windowmove "$t" 560 400
wait_for '[ "$(ui_origin "$t" | cut -d" " -f2)" -ge 400 ]' 10 || fail "the drop target did not move"
x11_drag "$a" $((l + 90)) 91 "$t" 150 100 40x40 "$work/target-uri.out" || fail "the second drag did not start"
wait_for '[ -s "$work/uri/received" ]' 10 || fail "the drop target got nothing"
[ "$(head -n1 "$work/uri/received")" = text/uri-list ] \
  || fail "the drop target took $(head -n1 "$work/uri/received"), offered: $(tail -n +2 "$work/uri/received" | tr '\n' ' ')"
grep -qx image/png "$work/uri/received" || fail "the drag did not offer image/png"
clip="$work/uri/Bitmap Clip.png"
[ -f "$clip" ] || fail "no 'Bitmap Clip.png' was dropped: $(ls "$work/uri")"
[ "$(identify -format '%m %w %h' "$clip")" = "PNG 40 40" ] \
  || fail "the dropped file is $(identify -format '%m %w %h' "$clip"), not a 40 x 40 PNG"
for check in "0 0 $R" "39 0 $B" "0 39 $G" "39 39 $Y" "19 19 $R" "20 20 $Y"; do
  set -- $check
  [ "$(file_pixel "$clip" "$1" "$2")" = "$3" ] \
    || fail "the dropped file has $(file_pixel "$clip" "$1" "$2") at ($1, $2), not $3"
done
kill "$(xdotool getwindowpid "$t")" 2>/dev/null || true
wait_for '[ -z "$(ui_window "Drop Target")" ]' 10 || fail "the drop target did not go"

# --- Onto one that takes BMP data: the bytes, in that format ---------------------------------
"$target" "$work/bytes" image/bmp >"$work/target-bytes.out" 2>&1 &
e2e_track $!
E2E_LOGS+=("$work/target-bytes.out")
wait_for '[ -n "$(ui_window "Drop Target")" ]' 10 || fail "the second drop target did not appear"
t=$(ui_window "Drop Target")
xdotool windowmove "$t" 560 400
wait_for '[ "$(ui_origin "$t" | cut -d" " -f2)" -ge 400 ]' 10 || fail "the drop target did not move"
x11_drag "$a" $((l + 90)) 91 "$t" 150 100 40x40 "$work/target-bytes.out" || fail "the third drag did not start"
wait_for '[ -s "$work/bytes/received" ]' 10 || fail "the BMP drop target got nothing"
[ "$(head -n1 "$work/bytes/received")" = image/bmp ] \
  || fail "the BMP drop target took $(head -n1 "$work/bytes/received")"
case "$(identify -format '%m %w %h' "$work/bytes/drop.bmp")" in
  "BMP 40 40" | "BMP3 40 40") ;;
  *) fail "the dropped data is $(identify -format '%m %w %h' "$work/bytes/drop.bmp")" ;;
esac
[ "$(file_pixel "$work/bytes/drop.bmp" 39 39)" = $Y ] || fail "the dropped BMP has the wrong pixels"

# --- The files given out go with the program ------------------------------------------------
ls "$TMPDIR" | grep -q '^pictra-drag-' || fail "no private drag folder in $TMPDIR: $(ls "$TMPDIR")"
ui_activate "$a"
xdotool key --clearmodifiers ctrl+q
wait_for "! kill -0 $app" 10 || fail "Ctrl+Q did not quit"
status=0
wait "$app" || status=$?
[ $status = 0 ] || fail "pictra exited with status $status"
if ls "$TMPDIR" | grep -q '^pictra-drag-'; then fail "the drag files are still in $TMPDIR"; fi
echo "e2e drag and drop: all checks passed"
