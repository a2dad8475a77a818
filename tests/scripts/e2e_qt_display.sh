#!/usr/bin/env bash
# End to end on the Qt display under Xvfb and openbox: the kit demo's menu item chosen with
# xdotool reaches the window thread, its drawing shows in a screenshot at the expected pixels,
# its clipboard bitmap is read by xclip as a PNG, and a PNG put there by xclip pastes back as a
# bitmap. Every step waits for the event it needs (a log line of the demo, a window mapped, a
# process gone), each with a bound; none waits a fixed time. Skips (exit 77) when no X server can
# start or a tool it drives the display with is missing.
#   $1 build folder, $2 source folder
set -euo pipefail
build=$1
source=${2:-$(dirname "$0")/../..}
demo=$build/src/pictra-kit-demo
# Under LeakSanitizer: what D-Bus and fontconfig keep for the process's life is theirs.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/tests/scripts/e2e_lsan.supp"
[ -x "$demo" ] || { echo "no demo program at $demo" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "no Xvfb, no X server can start"
for tool in openbox xdotool xclip xprop import convert identify; do
  command -v "$tool" >/dev/null || skip "no $tool"
done

work=$(mktemp -d)
pids=()
cleanup() {
  # The X server goes last, so that no client of it sees the connection break.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/log" ] && sed "s/^/  log: /" "$work/log" >&2
  [ -f "$work/demo.out" ] && tail -c 3000 "$work/demo.out" | sed "s/^/  out: /" >&2
  [ -s "$work/openbox.out" ] && tail -c 1000 "$work/openbox.out" | sed "s/^/  wm: /" >&2
  exit 1
}

# Waits up to $2 seconds for the log to hold a line matching $1.
wait_log() {
  wait_count "$1" 1 "$2"
}
# Waits up to $3 seconds for the log to hold at least $2 lines matching $1.
wait_count() {
  for _ in $(seq $(( $3 * 10 ))); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
count() { grep -c -- "$1" "$work/log" 2>/dev/null || true; }

# -noreset: the server does not reset, refusing connections for a moment, each time its last
# client leaves (as the probes below do).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || skip "the X server did not start: $(head -c 300 "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# No session bus in this display: without an address libdbus would fork to start one (Qt's
# accessibility bridge asks for it), and a fork of the threaded program can hang before its exec
# under ThreadSanitizer. An address where nothing listens fails at once.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

openbox --sm-disable >"$work/openbox.out" 2>&1 &
pids+=($!)
# The window manager is up once it names its check window on the root window.
wm=0
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { wm=1; break; }
  sleep 0.1
done
[ $wm = 1 ] || fail "the window manager did not start"

export PICTRA_DEMO_LOG=$work/log
: >"$work/log"
"$demo" >"$work/demo.out" 2>&1 &
demo_pid=$!
pids+=($demo_pid)

wait_log '^ready' 15 || fail "the demo did not start"
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kit Demo$' | head -n1) \
  || fail "no demo window"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus --sync "$wid"

# The menu: open File with a click on its title, take its first item with the keyboard once the
# demo reports the menu up. A click that opened nothing, or keys that chose nothing, are undone
# and tried again.
chosen=0
for _ in 1 2 3; do
  shown=$(count '^menu-shown')
  xdotool mousemove --window "$wid" 14 10 click 1
  if wait_count '^menu-shown' $((shown + 1)) 5; then
    xdotool key --clearmodifiers Down Return
    if wait_log '^fill-red on-window-thread=1' 5; then chosen=1; break; fi
  fi
  xdotool key --clearmodifiers Escape Escape
  wait_count '^menu-hidden' "$(count '^menu-shown')" 5 || fail "the menu did not close"
done
[ $chosen = 1 ] || fail "the menu item did not reach the window thread"
# The screenshot is taken once the demo has seen the red frame painted and on the X server.
wait_log '^painted red' 10 || fail "the red frame did not reach the X server"

# The drawing: the view starts at y = 21; the red rectangle covers (50, 50)-(149, 99) in it.
pixel() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:; }
import -window "$wid" "$work/shot.png" || fail "no screenshot"
[ "$(pixel 100 95)" = "255,0,0" ] || fail "expected red at (100, 95), got $(pixel 100 95)"
[ "$(pixel 200 200)" = "0,128,255" ] || fail "expected the view's blue at (200, 200), got $(pixel 200 200)"
[ "$(pixel 49 95)" = "0,128,255" ] || fail "expected blue left of the rectangle, got $(pixel 49 95)"

# Copy: other programs read the bitmap as a PNG.
xdotool key --window "$wid" --clearmodifiers ctrl+c
wait_log '^copied status=0' 10 || fail "copy did not happen"
grep -q '^fill-red on-window-thread=0' "$work/log" && fail "a menu command ran off the window thread"
# The demo hears of its own copy once the system clipboard holds it.
wait_log '^clipboard bitmap 16x12 first=0,200,0' 10 || fail "the copy did not reach the clipboard"
timeout 10 xclip -selection clipboard -t image/png -o >"$work/out.png" || fail "xclip could not read image/png"
[ "$(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
  || fail "the clipboard's image/png is not a PNG"
[ "$(identify -format '%m %w %h' "$work/out.png")" = "PNG 16 12" ] || fail "unexpected PNG: $(identify "$work/out.png")"
[ "$(convert "$work/out.png" -format '%[fx:int(255*p{3,3}.g+0.5)]' info:)" = "200" ] \
  || fail "the PNG does not hold the demo's green"

# Paste: an image another program puts there reads back as a bitmap.
convert -size 8x6 'xc:rgb(16,32,48)' "$work/in.png"
# In the foreground (-quiet), so that it is one of ours to stop, before the X server.
xclip -quiet -selection clipboard -t image/png -i "$work/in.png" >"$work/xclip.out" 2>&1 &
pids+=($!)
wait_log '^clipboard bitmap 8x6 first=16,32,48' 10 || fail "the PNG did not paste back as a bitmap"

# Quit through the application's menu shortcut; the program ends cleanly.
kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended early"
# The window may be gone before the key is released, which xdotool reports as an error.
xdotool key --window "$wid" --clearmodifiers ctrl+q 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$demo_pid" 2>/dev/null; then fail "the demo did not quit"; fi
status=0
wait "$demo_pid" || status=$?
[ $status = 0 ] || fail "the demo exited with status $status"
grep -q '^quit' "$work/log" || fail "the demo did not log its end"
echo "e2e: all checks passed"
