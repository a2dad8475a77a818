# The kit demo's end-to-end cases, written against the ui_* functions of a display library
# (lib/wayland.sh, lib/x11.sh), so that each display runs the same checks. The demo
# (src/kit/display/qt/demo/KitDemo.cpp) appends what happens to $demo_log.
#   demo_start            starts the demo; sets $demo_pid and $demo_win
#   demo_case_menu        File > Fill Red chosen with the pointer and keys, run on the window thread
#   demo_case_drawing     the red rectangle on the screen at the expected pixels
#   demo_case_copy        the demo's bitmap read by another program as image/png
#   demo_case_paste       an image/png from another program pastes back as a bitmap
#   demo_case_frames      moves, resizes, covering the screen and back, as the display allows
#   demo_case_quit        Ctrl+Q ends the program cleanly
# Needs lib/common.sh, a display library, $demo (the program) and $work.

demo_log=$work/demo.log
BLUE=0,128,255 RED=255,0,0

demo_start() {
  : >"$demo_log"
  E2E_LOGS+=("$demo_log" "$work/demo.out")
  PICTRA_DEMO_LOG=$demo_log "$demo" >"$work/demo.out" 2>&1 &
  demo_pid=$!
  e2e_track $demo_pid
  wait_line "$demo_log" '^ready' 15 || fail "the demo did not start"
  ui_wait_window "Kit Demo" 10 || fail "no window titled Kit Demo"
  demo_win=$(ui_window "Kit Demo")
  ui_activate "$demo_win" || fail "the demo's window did not take the focus"
  # Drawn: the view's blue where the rectangle and the menu will be.
  ui_wait_pixel "$demo_win" 60 45 $BLUE 10 || fail "the view is not drawn: $(ui_pixel "$demo_win" 60 45)"
}

# The menu: File opened with a click on its title, its first item taken with the keys once the
# menu covers the view. A click that opened nothing, or keys that chose nothing, are undone and
# tried again.
demo_case_menu() {
  local chosen=0
  for _ in 1 2 3; do
    ui_click "$demo_win" 14 10
    if wait_for "[ \"\$(ui_pixel $demo_win 60 45)\" != $BLUE ]" 5; then
      ui_key Down Return
      if wait_line "$demo_log" '^fill-red on-window-thread=1' 5; then
        chosen=1
        break
      fi
    fi
    ui_key Escape Escape
    wait_for "[ \"\$(ui_pixel $demo_win 60 45)\" = $BLUE ]" 5 || fail "the menu did not close"
  done
  [ $chosen = 1 ] || fail "the menu item did not reach the window thread"
  grep -q '^fill-red on-window-thread=0' "$demo_log" && fail "a menu command ran off the window thread"
  return 0
}

# The drawing: the view starts at y = 21; the red rectangle covers (50, 50)-(149, 99) in it.
demo_case_drawing() {
  ui_wait_pixel "$demo_win" 100 95 $RED 10 || fail "expected red at (100, 95), got $(ui_pixel "$demo_win" 100 95)"
  ui_shot "$demo_win" "$work/shot.png" || fail "no screenshot"
  local check
  for check in "50 71 $RED" "149 120 $RED" "49 95 $BLUE" "150 95 $BLUE" "100 70 $BLUE" \
    "100 121 $BLUE" "200 200 $BLUE"; do
    set -- $check
    [ "$(image_pixel "$work/shot.png" "$1" "$2")" = "$3" ] \
      || fail "at ($1, $2) expected $3, got $(image_pixel "$work/shot.png" "$1" "$2")"
  done
}

# Copy: other programs read the bitmap as a PNG of its size and colour.
demo_case_copy() {
  local before
  before=$(count_lines "$demo_log" '^clipboard bitmap 16x12 first=0,200,0')
  ui_key ctrl+c
  wait_line "$demo_log" '^copied status=0' 10 || fail "copy did not happen"
  # The demo hears of its own copy once the system clipboard holds it.
  wait_lines "$demo_log" '^clipboard bitmap 16x12 first=0,200,0' $((before + 1)) 10 \
    || fail "the copy did not reach the clipboard"
  ui_clip_read image/png "$work/out.png" || fail "no image/png on the clipboard"
  is_png "$work/out.png" || fail "the clipboard's image/png is not a PNG"
  [ "$(identify -format '%m %w %h' "$work/out.png")" = "PNG 16 12" ] \
    || fail "unexpected PNG: $(identify "$work/out.png")"
  [ "$(image_pixel "$work/out.png" 3 3)" = 0,200,0 ] || fail "the PNG does not hold the demo's green"
  [ "$(image_pixel "$work/out.png" 15 11)" = 0,200,0 ] || fail "the PNG's last pixel is not green"
}

# Paste: an image another program puts there reads back as a bitmap.
demo_case_paste() {
  convert -size 8x6 'xc:rgb(16,32,48)' "$work/in.png"
  ui_clip_write image/png "$work/in.png"
  wait_line "$demo_log" '^clipboard bitmap 8x6 first=16,32,48' 10 || fail "the PNG did not paste back as a bitmap"
}

# Quit through the application's menu shortcut; the program ends cleanly.
demo_case_quit() {
  kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended early"
  ui_key ctrl+q 2>/dev/null || true
  wait_for "! kill -0 $demo_pid" 10 || fail "the demo did not quit"
  local status=0
  wait "$demo_pid" || status=$?
  [ $status = 0 ] || fail "the demo exited with status $status"
  grep -q '^quit' "$demo_log" || fail "the demo did not log its end"
}
