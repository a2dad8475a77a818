#!/usr/bin/env bash
# End to end: editing with the real `pictra` on the Qt display under Xvfb and openbox, driven with
# xdotool, the system clipboard read and written with xclip as another program would. A mouse
# drag draws a selection (its marching ants on the screen); Ctrl+C puts it on the clipboard,
# where xclip gets a PNG of the selection's size and pixels; Ctrl+X whitens the area and Ctrl+Z
# restores it; a PNG that xclip put on the clipboard pastes with Ctrl+V as a floating selection;
# quitting asks about the edited image, and SIGTERM then ends the program without an answer. In a
# new run, a 20000 x 20000 PNG that xclip offers costs the idle program nothing, and the first
# Ctrl+V of a 10000 x 10000 one pastes it (lib/clipboard_cases.sh). Exits 77 (a skip) when the X
# server or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
need_tools compare
x11_start 1024x768

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/img"
img=$work/img
# a.png: 200 x 160, colours blended from its four corners, so that every pixel tells where it
# came from; clip.png: 30 x 20 of one colour, as another program would copy it.
convert -size 200x160 xc: -sparse-color bilinear \
  '0,0 rgb(0,0,255) 199,0 rgb(255,0,0) 0,159 rgb(0,255,0) 199,159 rgb(255,255,0)' \
  -depth 8 -type TrueColor "$img/a.png"
convert -size 30x20 'xc:rgb(0,128,255)' -depth 8 -type TrueColor "$img/clip.png"
# The colour of pixel ($1, $2) of a.png, "r,g,b".
source_pixel() {
  convert "$img/a.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}

run=0
start() { # files...: starts pictra, sets $app
  run=$((run + 1))
  "$pictra" "$@" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program "$app"
  E2E_LOGS+=("$work/run$run.out")
}
window() { # exact title: prints the window id
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}
wait_window() { # title, seconds
  wait_for "[ -n \"\$(window '$1')\" ]" "$2"
}
activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}
shot() { import -window "$1" "$work/shot.png" 2>/dev/null; }
# The colour at ($2, $3) of a screenshot of window $1, "r,g,b".
pixel() {
  shot "$1" || return 1
  convert "$work/shot.png" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
wait_pixel() { # window, x, y, colour, seconds
  wait_for "[ \"\$(pixel $1 $2 $3)\" = '$4' ]" "$5"
}
# Image pixel (x, y) lies at (x + 17, y + 21) of the window: the image at 1:1 right below the
# menu bar, scrolled to its top frame; the window is wider than the image and its margin,
# so the left margin (16) and frame (1) show.
top=21 left=17

start "$img/a.png"
wait_window "$img/a.png" 20 || fail "no window titled $img/a.png"
a=$(window "$img/a.png")
activate "$a"
wait_pixel "$a" $((left + 5)) $((top + 5)) "$(source_pixel 5 5)" 10 \
  || fail "a.png's pixel (5, 5) shows $(pixel "$a" $((left + 5)) $((top + 5))), not $(source_pixel 5 5)"

# --- A mouse drag draws a selection from image (10, 10) to (59, 39): 50 x 30 pixels ----------
# The button is held until the outline has reached the far corner (its bottom row below image
# row 39): the view follows the pointer while it asks for the buttons, and a release already
# queued would end the drag early. The pause between steps paces the pointer's moves (one motion
# event a step, as a hand sends them); nothing waits on it.
xdotool mousemove --window "$a" $((left + 10)) $((top + 10)) mousedown 1
for step in 20 30 40 50 59; do
  xdotool mousemove --window "$a" $((left + step)) $((top + step * 30 / 50 + 4))
  sleep 0.05
done
xdotool mousemove --sync --window "$a" $((left + 59)) $((top + 39))
wait_for "[ \$(ui_black_in_row $a $((left + 9)) $((top + 40)) 52) -ge 10 ]" 10 \
  || { xdotool mouseup 1; fail "the selection's outline did not follow the pointer to (59, 39)"; }
xdotool mouseup 1
# The ants: dashes of black along the row just above the selection.
wait_for "[ \$(ui_black_in_row $a $((left + 9)) $((top + 9)) 52) -ge 10 ]" 10 \
  || fail "no selection outline after the drag ($(ui_black_in_row "$a" $((left + 9)) $((top + 9)) 52) black pixels)"
[ "$(ui_black_in_row "$a" $((left + 9)) $((top + 9)) 52)" -le 40 ] || fail "the outline is not dashed"

# --- Ctrl+C: the clipboard offers our own type and a PNG of the selection ---------------------
xdotool key --clearmodifiers ctrl+c
wait_for 'timeout 10 xclip -selection clipboard -t TARGETS -o | grep -qx image/png' 20 \
  || fail "Ctrl+C offered no image/png (targets: $(timeout 10 xclip -selection clipboard -t TARGETS -o 2>&1 | tr '\n' ' '))"
timeout 30 xclip -selection clipboard -t TARGETS -o | grep -qx application/x-vnd.pictra-message \
  || fail "the copy is not offered in Pictra's own type"
timeout 30 xclip -selection clipboard -t image/png -o >"$work/copied.png" \
  || fail "xclip could not read the PNG"
[ "$(identify -format '%m %w %h' "$work/copied.png")" = "PNG 50 30" ] \
  || fail "the PNG on the clipboard is $(identify -format '%m %w %h' "$work/copied.png" 2>&1), not 50 x 30"
convert "$img/a.png" -crop 50x30+10+10 +repage "$work/expected.png"
differing=$(compare -metric AE "$work/copied.png" "$work/expected.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "the PNG on the clipboard differs from the selection in $differing pixels"

# --- Ctrl+X whitens the area; Ctrl+Z puts it back ---------------------------------------------
xdotool key --clearmodifiers ctrl+x
wait_pixel "$a" $((left + 30)) $((top + 20)) 255,255,255 10 || fail "Ctrl+X left $(pixel "$a" $((left + 30)) $((top + 20))) in the area"
[ "$(pixel "$a" $((left + 5)) $((top + 5)))" = "$(source_pixel 5 5)" ] || fail "Ctrl+X changed pixels outside the selection"
xdotool key --clearmodifiers ctrl+z
wait_pixel "$a" $((left + 30)) $((top + 20)) "$(source_pixel 30 20)" 10 \
  || fail "Ctrl+Z left $(pixel "$a" $((left + 30)) $((top + 20))) in the area"
[ "$(pixel "$a" $((left + 55)) $((top + 35)))" = "$(source_pixel 55 35)" ] || fail "Ctrl+Z did not bring back every pixel"

# --- A PNG another program copied pastes as a floating selection at the top left ------------
xclip -selection clipboard -t image/png -i "$img/clip.png" &
e2e_track $!
# Paste is enabled once the application has read the new clipboard: press until it shows.
pasted=0
for _ in $(seq 40); do
  xdotool key --clearmodifiers ctrl+v
  if wait_pixel "$a" $((left + 5)) $((top + 5)) 0,128,255 1; then pasted=1; break; fi
done
[ $pasted = 1 ] || fail "Ctrl+V did not paste the PNG from xclip (top-left shows $(pixel "$a" $((left + 5)) $((top + 5))))"
[ "$(pixel "$a" $((left + 29)) $((top + 15)))" = 0,128,255 ] || fail "the pasted PNG is not 30 x 20 at (0, 0)"
[ "$(pixel "$a" $((left + 40)) $((top + 15)))" = "$(source_pixel 40 15)" ] || fail "the paste reaches past its 30 columns"

# --- The edited image is not given up without asking ------------------------------------------
xdotool key --clearmodifiers ctrl+q
wait_window "Close document" 10 || fail "quitting with an edited image did not ask"
# A signal ends it while it asks, without an answer.
kill -TERM "$app"
wait_for "! kill -0 $app" 10 || fail "SIGTERM did not end the program while its close prompt showed"
status=0
wait "$app" || status=$?
[ $status = 0 ] || fail "after SIGTERM pictra exited with status $status"

# --- Large images from another program: nothing is decoded until Ctrl+V, which pastes at once -
. "$lib/clipboard_cases.sh"
start "$img/a.png"
wait_window "$img/a.png" 20 || fail "no window titled $img/a.png"
win=$(window "$img/a.png")
if clipboard_sanitised; then idle=8000 first=1000; else idle=20000 first=10000; fi
clipboard_large_png "$work/idle.png" $idle $idle 90,90,90
clipboard_case_idle_offer "$work/idle.png" $idle
rm -f "$work/idle.png"
clipboard_large_png "$work/first.png" $first $first 200,30,90
clipboard_case_first_paste "$work/first.png" $first 200,30,90 $((left + 5))
echo "e2e editing: all checks passed"
