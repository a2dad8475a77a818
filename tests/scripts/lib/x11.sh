# The X11 side of the end-to-end scripts: Xvfb with one screen of a fixed size and openbox, and
# the ui_* functions the shared cases (lib/*_cases.sh) are written against, as lib/wayland.sh
# gives them for Wayland: xdotool for input and windows, import for screenshots, xclip for the
# clipboard.
#
# Needs lib/common.sh sourced first.

# Starts the X server with a screen of $1 (WIDTHxHEIGHT, default 1024x768) and the window
# manager, and exports DISPLAY. Skips (exit 77) when a tool is missing or the server cannot start.
x11_start() {
  local size=${1:-1024x768}
  need_tools Xvfb openbox xdotool xclip xprop xwininfo import convert identify
  # -noreset: the server does not reset, refusing connections for a moment, each time its last
  # client leaves (as the probes below do).
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.err" &
  e2e_track $!
  wait_for '[ -s "$work/display" ]' 10 || skip "the X server did not start: $(head -c 300 "$work/xvfb.err")"
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  E2E_LOGS+=("$work/openbox.out")
  openbox --sm-disable >"$work/openbox.out" 2>&1 &
  e2e_track $!
  # The window manager is up once it names its check window on the root window.
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 10 \
    || fail "the window manager did not start"
}

# --- The ui_* functions the shared cases use -------------------------------------------------

ui_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
ui_wait_window() { wait_for "[ -n \"\$(ui_window '$1')\" ]" "$2"; }
ui_title() { xdotool getwindowname "$1" 2>/dev/null; }
ui_exists() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
ui_pid() { xdotool getwindowpid "$1" 2>/dev/null; }

ui_activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}

# Keys to the focused window, by their xdotool names ("ctrl+c", "Down", "space").
ui_key() { xdotool key --clearmodifiers "$@"; }

# Programs place their windows here, and the window manager follows.
ui_places_windows() { return 0; }

# The top left corner of window $1's content on the screen, "X Y".
ui_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}

ui_pointer() { xdotool mousemove --window "$1" "$2" "$3"; }
ui_click() { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; }
ui_button_down() { xdotool mousemove --window "$1" "$2" "$3" mousedown "$4"; }
ui_button_up() { xdotool mouseup "$1"; }
ui_drag() {
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1 \
    mousemove --window "$1" $((($2 + $4) / 2)) $((($3 + $5) / 2)) \
    mousemove --window "$1" "$4" "$5" mouseup 1
}

ui_size() { xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'; }

ui_fullscreen() {
  if xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; then
    echo 1
  else
    echo 0
  fi
}

ui_screen_size() { xwininfo -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'; }

# What the screen shows over window $1's content (menus over it included), into file $2; the
# whole screen when $1 is "screen".
ui_shot() {
  if [ "$1" = screen ]; then
    import -window root "$2"
    return
  fi
  local x y w h
  read -r x y <<<"$(ui_origin "$1")"
  read -r w h <<<"$(ui_size "$1")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

ui_pixel() {
  ui_shot "$1" "$work/pixel.png" 2>/dev/null && image_pixel "$work/pixel.png" "$2" "$3"
}
ui_wait_pixel() { wait_for "[ \"\$(ui_pixel $1 $2 $3)\" = '$4' ]" "$5"; }

ui_clip_read() { timeout 10 xclip -selection clipboard -t "$1" -o >"$2"; }

# In the foreground (-quiet), so that it is one of ours to stop, before the X server.
ui_clip_write() {
  xclip -quiet -selection clipboard -t "$1" -i "$2" >>"$work/xclip.out" 2>&1 &
  e2e_track $!
}

# --- Dragging a selection out (X11 only) ------------------------------------------------------

# "X Y", the screen position of a drag icon of size $1 (WIDTHxHEIGHT): nothing when none shows.
# (awk reads the whole tree: a reader that stopped early would fail the pipe.)
x11_drag_icon() {
  xwininfo -root -tree 2>/dev/null | awk -v size="$1" '
    $0 ~ " " size "\\+" { n = split($NF, p, "+"); if (n == 3 && !found) { print p[2], p[3]; found = 1 } }'
}

# Presses the left button at ($2, $3) of window $1, waits for a drag icon of size $7 (WxH) to
# show, moves in ten steps to ($5, $6) of window $4 and releases there once the drag has taken
# the last move: its icon shows at the end point. When $8 names the output of a drop target
# (pictra-drop-target prints "over" each time it has answered a move over it), the release also
# waits until the target has answered one of this drag's moves, so that the drag knows the drop
# is wanted. False, with the button released, when no drag starts or it does not get there.
x11_drag() {
  local answered=0
  [ -n "${8:-}" ] && answered=$(count_lines "$8" '^over$')
  xdotool mousemove --sync --window "$1" "$2" "$3"
  xdotool mousedown 1
  wait_for "[ -n \"\$(x11_drag_icon $7)\" ]" 10 || { xdotool mouseup 1; return 1; }
  local fx fy tx ty ix iy
  read -r fx fy <<<"$(ui_origin "$1")"
  read -r tx ty <<<"$(ui_origin "$4")"
  fx=$((fx + $2)) fy=$((fy + $3)) tx=$((tx + $5)) ty=$((ty + $6))
  read -r ix iy <<<"$(x11_drag_icon "$7")"
  # The icon keeps its place relative to the pointer.
  local end="$((ix - fx + tx)) $((iy - fy + ty))"
  # A hand's move across the screen, one step each 50 ms: the pause paces the input (one motion
  # event a step, as a real pointer sends them); nothing waits on it.
  for step in 1 2 3 4 5 6 7 8 9; do
    xdotool mousemove $((fx + (tx - fx) * step / 10)) $((fy + (ty - fy) * step / 10))
    sleep 0.05
  done
  xdotool mousemove --sync "$tx" "$ty"
  wait_for "[ \"\$(x11_drag_icon $7)\" = '$end' ]" 10 || { xdotool mouseup 1; return 1; }
  if [ -n "${8:-}" ]; then
    wait_for "[ \"\$(count_lines '$8' '^over\$')\" -gt $answered ]" 10 || { xdotool mouseup 1; return 1; }
  fi
  xdotool mouseup 1
}
