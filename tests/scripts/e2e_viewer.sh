#!/usr/bin/env bash
# End to end: the real `pictra` on the Qt display under Xvfb and openbox, driven with xdotool.
# Windows titled with the files' full paths, the image at 1:1 in a screenshot, Space to the next
# file, Ctrl+] writing the orientation attribute and the file shown turned when opened again,
# the content where the program's frame says, Ctrl+F covering the screen and back to the same
# frame, the about box, File > Open clicked with
# the mouse opening the panel, Ctrl+W on the last window quitting, the settings file and the
# desktop's recently-used.xbel written, and a file that is not an image reported before the
# open panel. Exits 77 (a skip) when the X server or a tool it needs is missing.
#   $1 build folder, $2 source folder
set -euo pipefail
build=$1
source=${2:-$(dirname "$0")/../..}
pictra=$build/src/pictra
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/tests/scripts/e2e_lsan.supp"
# Under ThreadSanitizer: Qt paints and converts large images on its own pooled threads, inside
# Qt alone; those accesses are not the program's and are not looked at.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }ignore_noninstrumented_modules=1"
[ -x "$pictra" ] || { echo "no program at $pictra" >&2; exit 1; }
for tool in Xvfb openbox xdotool import convert getfattr xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for out in "$work"/run*.out; do
    [ -f "$out" ] && tail -c 2000 "$out" | sed "s|^|  $(basename "$out"): |" >&2
  done
  exit 1
}

# Polls `$1` (a shell condition) every tenth of a second for up to $2 seconds.
wait_for() {
  local tries=$(( $2 * 10 ))
  for _ in $(seq "$tries"); do
    eval "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
wait_for '[ -s "$work/display" ]' 10 || { echo "SKIP: no X server: $(head -c 300 "$work/xvfb.err")"; exit 77; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 10 || fail "openbox did not start"

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/img"
img=$work/img
# a.png: 200 x 160 in four quadrants, red | blue over green | yellow; b.png a plain teal.
convert -size 200x160 'xc:rgb(255,0,0)' \
  -fill 'rgb(0,0,255)' -draw 'rectangle 100,0 199,79' \
  -fill 'rgb(0,255,0)' -draw 'rectangle 0,80 99,159' \
  -fill 'rgb(255,255,0)' -draw 'rectangle 100,80 199,159' "$img/a.png"
convert -size 120x90 'xc:rgb(0,128,128)' "$img/b.png"
echo "not a picture" >"$img/notes.txt"

run=0
start() { # files...: starts pictra, sets $app
  run=$((run + 1))
  "$pictra" "$@" >"$work/run$run.out" 2>&1 &
  app=$!
  pids+=($app)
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
press() { # title of a dialog, key: the key, typed into the dialog
  local id
  id=$(window "$1")
  [ -n "$id" ] || return 1
  activate "$id"
  xdotool key --clearmodifiers "$2"
}
geometry() { # id: "X Y W H"
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ {printf "%s ", $2}'
}
# Where the content of window $1 lies on the screen, "X Y" (xdotool's position adds the offset
# of the content within the window manager's frame).
content() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'
}
# The colour at ($2, $3) of a screenshot of window $1 (root for the whole screen), "r,g,b".
pixel() {
  import -window "$1" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
# Window $1 shows colour $4 at ($2, $3) within $5 seconds.
wait_pixel() {
  wait_for "[ \"\$(pixel $1 $2 $3)\" = '$4' ]" "$5"
}
attr() { getfattr -e hex -n user.Pictra:orientation "$1" 2>/dev/null | sed -n "s/^user.Pictra:orientation=//p"; }

# --- Two files: two windows titled with their full paths ------------------------------------
start "$img/a.png" "$img/b.png"
wait_window "$img/a.png" 20 || fail "no window titled $img/a.png"
wait_window "$img/b.png" 10 || fail "no window titled $img/b.png"
a=$(window "$img/a.png")
b=$(window "$img/b.png")

# The image at 1:1 right below the menu bar: quadrant edges on the exact pixels.
activate "$a"
R=255,0,0 B=0,0,255 G=0,255,0 Y=255,255,0
wait_pixel "$a" 0 21 $R 10 || fail "a.png's first pixel is $(pixel "$a" 0 21), not red"
for check in "99 21 $R" "100 21 $B" "199 21 $B" "0 100 $R" "0 101 $G" "99 180 $G" "100 180 $Y" "199 180 $Y"; do
  set -- $check
  [ "$(pixel "$a" "$1" "$2")" = "$3" ] || fail "a.png at ($1, $2) shows $(pixel "$a" "$1" "$2"), not $3"
done

# Ctrl+] turns the image and stores the turn in the file's attribute.
xdotool key --clearmodifiers ctrl+bracketright
wait_for '[ "$(attr "$img/a.png")" = 0x01000000 ]' 10 \
  || fail "no user.Pictra:orientation 1 on a.png after Ctrl+] (got '$(attr "$img/a.png")')"
# Turned clockwise: the green quadrant is now at the top left.
wait_pixel "$a" 10 31 $G 10 || fail "the turned image shows $(pixel "$a" 10 31) at its top left"

# Space: the next file of the folder in the same window.
xdotool key --clearmodifiers space
wait_for "[ \"\$(xdotool getwindowname $a)\" = '$img/b.png' ]" 10 \
  || fail "Space did not show b.png (title $(xdotool getwindowname "$a"))"

# A new window's frame is (5, 24): its content lies there, the decoration around it.
[ "$(content "$a")" = "5 24" ] || fail "the content lies at $(content "$a"), not at the frame's 5 24"

# Ctrl+F: the window covers the screen, the image centred; Ctrl+F again: the same frame.
before=$(geometry "$a")
xdotool key --clearmodifiers ctrl+f
wait_for '[ "$(geometry "$a")" = "0 0 1024 768 " ]' 10 \
  || fail "full screen gave the frame $(geometry "$a")"
wait_pixel root 512 384 0,128,128 10 || fail "full screen shows $(pixel root 512 384) at the centre"
[ "$(pixel root 5 5)" != 0,128,128 ] || fail "full screen: the small image is not centred"
xdotool key --clearmodifiers ctrl+f
wait_for '[ "$(geometry "$a")" = "$before" ]' 10 \
  || fail "after full screen the frame is $(geometry "$a"), was $before"
[ "$(content "$a")" = "5 24" ] || fail "after full screen the content lies at $(content "$a")"

# The about box, chosen from the File menu opened with the mouse.
activate "$a"
about=0
for _ in 1 2 3; do
  xdotool mousemove --window "$a" 14 10 click 1
  sleep 0.5
  xdotool key --clearmodifiers Up Up Return
  if wait_window "About Pictra" 5; then about=1; break; fi
  xdotool key --clearmodifiers Escape Escape
done
[ $about = 1 ] || fail "File > About Pictra… showed no about box"
press "About Pictra" Return
wait_for '[ -z "$(window "About Pictra")" ]' 10 || fail "the about box did not close"

# File > Open clicked with the mouse: the open panel.
activate "$a"
opened=0
for _ in 1 2 3; do
  xdotool mousemove --window "$a" 14 10 click 1
  sleep 0.5
  xdotool mousemove --window "$a" 40 33 click 1
  if wait_window "Open" 5; then opened=1; break; fi
  xdotool key --clearmodifiers Escape Escape
done
[ $opened = 1 ] || fail "clicking File > Open opened no panel"
press Open Escape
wait_for '[ -z "$(window Open)" ]' 10 || fail "the open panel did not close"

# Ctrl+W closes a window; on the last one the program quits.
activate "$b"
xdotool key --clearmodifiers ctrl+w
wait_for "! xdotool getwindowname $b" 10 || fail "Ctrl+W did not close the second window"
kill -0 "$app" 2>/dev/null || fail "the program quit with a window left"
activate "$a"
xdotool key --clearmodifiers ctrl+w 2>/dev/null || true
wait_for "! kill -0 $app" 10 || fail "the program did not quit after its last window closed"
status=0
wait "$app" || status=$?
[ $status = 0 ] || fail "pictra exited with status $status"

# What it leaves behind: the settings file and the recent documents.
[ -s "$XDG_CONFIG_HOME/Pictra_settings" ] || fail "no settings file was written"
grep -q "file://$img/a.png" "$XDG_DATA_HOME/recently-used.xbel" 2>/dev/null \
  || fail "a.png is not in recently-used.xbel"
grep -q "file://$img/b.png" "$XDG_DATA_HOME/recently-used.xbel" || fail "b.png is not in recently-used.xbel"

# --- a.png again: shown turned, as its attribute says ---------------------------------------
start "$img/a.png"
wait_window "$img/a.png" 20 || fail "a.png did not open again"
a=$(window "$img/a.png")
activate "$a"
wait_pixel "$a" 10 31 $G 10 || fail "a.png reopened shows $(pixel "$a" 10 31) at its top left, not turned"
[ "$(pixel "$a" 150 31)" = $R ] || fail "a.png reopened: the red quadrant is not at the top right"
xdotool key --clearmodifiers ctrl+q 2>/dev/null || true
wait_for "! kill -0 $app" 10 || fail "Ctrl+Q did not quit"

# --- Not an image: the alert, then the open panel; cancelling it quits ----------------------
start "$img/notes.txt"
wait_window Pictra 20 || fail "no load-failure alert for notes.txt"
press Pictra Return
wait_window Open 10 || fail "no open panel after the alert"
press Open Escape
wait_for "! kill -0 $app" 10 || fail "cancelling the open panel did not quit"
echo "e2e viewer: all checks passed"
