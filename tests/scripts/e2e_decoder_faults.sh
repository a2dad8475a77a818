#!/usr/bin/env bash
# End to end: a decoder killed in the middle of its decode (SIGSEGV, as a crash in a codec
# library, and SIGKILL) is a failed load and nothing more. The real `pictra` under Xvfb and
# openbox opens a small image and a large one; the decoder of the large one is killed as soon as
# it holds the file: the load-failure alert comes (over the first rows, when they were shown), the other window keeps answering (a turn of
# its image shows), the alert closes without taking that window, and no decoder is left behind
# once the program quits. Exits 77 (a skip) when the X server or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
x11_start 1024x768

mkdir -p "$work/img"
img=$work/img
# a.png: 200 x 160 in four quadrants, red | blue over green | yellow.
convert -size 200x160 'xc:rgb(255,0,0)' \
  -fill 'rgb(0,0,255)' -draw 'rectangle 100,0 199,79' \
  -fill 'rgb(0,255,0)' -draw 'rectangle 0,80 99,159' \
  -fill 'rgb(255,255,0)' -draw 'rectangle 100,80 199,159' "$img/a.png"
# big.png: 6000 x 4000 of noise, a few hundred milliseconds to decode.
convert -size 1500x1000 xc: +noise Random -scale 400% -depth 8 "$img/big.png"
R=255,0,0 G=0,255,0
# Image pixel (x, y) lies at (x + L, y + 21) of the window at 1:1.
L=17

# The decoders (children of $1) that hold file $2 open as their image.
decoders_of() {
  local pid
  for pid in $(pgrep -P "$1" 2>/dev/null || true); do
    [ "$(readlink "/proc/$pid/fd/4" 2>/dev/null)" = "$2" ] && echo "$pid"
  done
  return 0
}

run=0
for signal in SEGV KILL; do
  run=$((run + 1))
  export XDG_CONFIG_HOME=$work/config$run XDG_DATA_HOME=$work/data$run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  E2E_LOGS+=("$work/run$run.out")
  # A copy of its own each time: the turn is remembered in the file.
  cp "$img/a.png" "$img/a$run.png"
  "$pictra" "$img/a$run.png" "$img/big.png" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program $app
  # Every decoder that takes big.png is killed, until the load has failed.
  killed=0
  for _ in $(seq 2000); do
    for pid in $(decoders_of $app "$img/big.png"); do
      kill -"$signal" "$pid" 2>/dev/null && killed=$((killed + 1))
    done
    [ -n "$(ui_window Pictra)" ] && break
    kill -0 $app 2>/dev/null || break
    sleep 0.01
  done
  [ $killed -gt 0 ] || fail "SIG$signal: no decoder of big.png was seen"
  ui_wait_window Pictra 20 || fail "SIG$signal: no load-failure alert for big.png"
  kill -0 $app || fail "SIG$signal: the program ended with its decoder"

  # The other window answers: a.png turns a quarter clockwise (green comes to the top left).
  ui_wait_window "$img/a$run.png" 20 || fail "SIG$signal: a.png did not open"
  a=$(ui_window "$img/a$run.png")
  # Clear of the alert, which the window manager places at the top left or the middle, and
  # above big.png's window when its first rows had it shown.
  xdotool windowmove "$a" 700 480
  ui_activate "$a"
  ui_wait_pixel "$a" $L 21 $R 10 || fail "SIG$signal: a.png is not shown"
  ui_key ctrl+bracketright
  ui_wait_pixel "$a" $((L + 10)) 31 $G 10 \
    || fail "SIG$signal: after the failed load a.png did not turn ($(ui_pixel "$a" $((L + 10)) 31))"
  ui_activate "$(ui_window Pictra)"
  ui_key Return
  wait_for "[ -z \"\$(ui_window Pictra)\" ]" 10 || fail "SIG$signal: the alert did not close"
  ui_exists "$a" || fail "SIG$signal: a.png's window went with the alert"

  ui_activate "$a"
  ui_key ctrl+q
  wait_for "! kill -0 $app" 15 || fail "SIG$signal: Ctrl+Q did not quit"
  status=0
  wait "$app" || status=$?
  [ $status = 0 ] || fail "SIG$signal: pictra exited with status $status"
  left=$(pgrep -f "pictra-decoder --parent $app " || true)
  [ -z "$left" ] || fail "SIG$signal: decoders left behind: $left"
  echo "SIG$signal: $killed decoder(s) of big.png killed; the alert came, a.png turned"
done
echo "e2e_decoder_faults: passed"
