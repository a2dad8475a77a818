#!/usr/bin/env bash
# End to end: the signals that end the real `pictra` under Xvfb and openbox. A program whose
# dithering was switched on (a setting changed during the run), that gave a dragged selection to
# another program (its private drag folder exists) and holds an edited image (a cut) with a
# floating selection (the cut pasted back, then dragged out) ends on SIGTERM, SIGINT and SIGHUP as Quit does, without asking: it exits with status
# 0, the settings file holds the change, the recently used files record names the image, and the
# drag folder is gone. Exits 77 (a skip) when the X server or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra target -- "$@"
. "$lib/x11.sh"
x11_start 1024x768

export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/img" "$work/uri"
img=$work/img
# a.png: 200 x 160 in four quadrants, red | blue over green | yellow.
convert -size 200x160 'xc:rgb(255,0,0)' \
  -fill 'rgb(0,0,255)' -draw 'rectangle 100,0 199,79' \
  -fill 'rgb(0,255,0)' -draw 'rectangle 0,80 99,159' \
  -fill 'rgb(255,255,0)' -draw 'rectangle 100,80 199,159' "$img/a.png"
R=255,0,0 Y=255,255,0
# Image pixel (x, y) lies at (x + L, y + 21) of the window: at 1:1 below the menu bar, with the
# left margin (16) and frame (1) of the narrow image in sight.
L=17

"$target" "$work/uri" >"$work/target.out" 2>&1 &
e2e_track $!
E2E_LOGS+=("$work/target.out")
ui_wait_window "Drop Target" 10 || fail "the drop target did not appear"
drop=$(ui_window "Drop Target")
xdotool windowmove "$drop" 560 400

run=0
for signal in TERM INT HUP; do
  run=$((run + 1))
  export XDG_CONFIG_HOME=$work/config$run XDG_DATA_HOME=$work/data$run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  rm -f "$work/uri"/*
  E2E_LOGS+=("$work/run$run.out")
  "$pictra" "$img/a.png" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program $app
  ui_wait_window "$img/a.png" 20 || fail "no window titled $img/a.png"
  a=$(ui_window "$img/a.png")
  xdotool windowmove "$a" 20 40
  ui_activate "$a"
  ui_wait_pixel "$a" $L 21 $R 10 || fail "a.png is not shown"

  # Image > Dither Image, clicked: a setting changes.
  before=$(ui_pixel "$a" 190 40)
  ui_click "$a" 175 10
  wait_for "[ \"\$(ui_pixel $a 190 40)\" != '$before' ]" 10 || fail "the Image menu did not open"
  ui_click "$a" 190 33
  wait_for "[ \"\$(ui_pixel $a 190 40)\" = '$before' ]" 10 || fail "the Image menu did not close"

  # A 40 x 40 selection cut (the area turns white: an unsaved edit), then pasted back: it floats
  # where it was. Dragged out to the other program as a file: the drag folder exists.
  ui_button_down "$a" $((L + 80)) 81 1
  ui_pointer "$a" $((L + 100)) 100
  ui_pointer "$a" $((L + 119)) 120
  ui_button_up 1
  ui_key ctrl+x
  ui_wait_pixel "$a" $((L + 100)) 101 255,255,255 10 || fail "Ctrl+X did not whiten the selection"
  ui_key ctrl+v
  ui_wait_pixel "$a" $((L + 100)) 101 $Y 10 || fail "Ctrl+V did not float the cut selection back"
  x11_drag "$a" $((L + 90)) 91 "$drop" 150 100 40x40 "$work/target.out" || fail "pressing inside the selection started no drag"
  wait_for '[ -s "$work/uri/received" ]' 10 || fail "the drop target got nothing"
  ls "$TMPDIR" | grep -q '^pictra-drag-' || fail "no private drag folder in $TMPDIR"

  kill -"$signal" "$app"
  start=$SECONDS
  wait_for "! kill -0 $app" 10 || fail "SIG$signal did not end the program"
  echo "SIG$signal ended the program after about $((SECONDS - start)) s"
  status=0
  wait "$app" || status=$?
  [ $status = 0 ] || fail "after SIG$signal pictra exited with status $status"
  settings=$XDG_CONFIG_HOME/Pictra_settings
  [ -f "$settings" ] || fail "SIG$signal: no settings file was written"
  grep -q Dither "$settings" || fail "SIG$signal: the settings file lacks the dithering switched on"
  grep -q "a.png" "$XDG_DATA_HOME/recently-used.xbel" || fail "SIG$signal: a.png is not recorded"
  if ls "$TMPDIR" | grep -q '^pictra-drag-'; then fail "SIG$signal: the drag folder is left"; fi
done
echo "e2e signals: all checks passed"
