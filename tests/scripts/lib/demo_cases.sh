# The kit demo's end-to-end cases, written against the ui_* functions of a display library
# (lib/wayland.sh, lib/x11.sh), so that each display runs the same checks. The demo
# (src/kit/display/qt/demo/KitDemo.cpp) appends what happens to $demo_log.
#   demo_start            starts the demo; sets $demo_pid and $demo_win
#   demo_case_menu        File > Fill Red chosen with the pointer and keys, run on the window thread
#   demo_case_drawing     the red rectangle on the screen at the expected pixels
#   demo_case_copy        the demo's bitmap read by another program as image/png
#   demo_case_paste       an image/png from another program pastes back as a bitmap
#   demo_case_frames      moves, resizes, full screen and back, as the display allows them
#   demo_case_print       page setup and the print dialog answered with Return: one PDF page
#                         showing the view at twice its size (needs lib/cups.sh started)
#   demo_case_checker R   File > Checker drawn at device pixel ratio R shows in a screenshot (in
#                         the screen's pixels) one bitmap pixel per screen pixel
#   demo_case_quit        Ctrl+Q ends the program cleanly
# Needs lib/common.sh, a display library, $demo (the program) and $work.

demo_log=$work/demo.log
BLUE=0,128,255 RED=255,0,0

demo_start() {
  : >"$demo_log"
  E2E_LOGS+=("$demo_log" "$work/demo.out")
  PICTRA_DEMO_LOG=$demo_log "$demo" >"$work/demo.out" 2>&1 &
  demo_pid=$!
  e2e_track_program $demo_pid
  wait_line "$demo_log" '^ready' 15 || fail "the demo did not start"
  ui_wait_window "Kit Demo" 10 || fail "no window titled Kit Demo"
  demo_win=$(ui_window "Kit Demo")
  ui_activate "$demo_win" || fail "the demo's window did not take the focus"
  # Drawn: the view's blue where the rectangle and the menu will be.
  ui_wait_pixel "$demo_win" 60 45 $BLUE 10 || fail "the view is not drawn: $(ui_pixel "$demo_win" 60 45)"
}

# The menu: File opened with a click on its title, its first item taken with the keys once the
# demo reports the menu up and the screen shows it over the view. A click that opened nothing,
# or keys that chose nothing, are undone and tried again.
demo_case_menu() {
  local chosen=0 shown
  for _ in 1 2 3; do
    shown=$(count_lines "$demo_log" '^menu-shown')
    ui_click "$demo_win" 14 10
    if wait_lines "$demo_log" '^menu-shown' $((shown + 1)) 5 &&
      wait_for "[ \"\$(ui_pixel $demo_win 60 45)\" != $BLUE ]" 5; then
      ui_key Down Return
      if wait_line "$demo_log" '^fill-red on-window-thread=1' 5; then
        chosen=1
        break
      fi
    fi
    ui_key Escape Escape
    wait_lines "$demo_log" '^menu-hidden' "$(count_lines "$demo_log" '^menu-shown')" 5 \
      || fail "the menu did not close"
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

# The window's frame, as the program sets it and as the display shows it. The demo's frame starts
# at (100, 100)-(419, 339). Ctrl+M moves it by (40, 30): the window moves where the display lets
# programs place windows, and stays where the compositor put it elsewhere, while the frame the
# program reads keeps the position it gave. Ctrl+G grows it by (40, 20). Ctrl+F covers the screen,
# in the display's full-screen state; Ctrl+F again gives back the frame and its size, which the
# display keeps to: a last Ctrl+G, sent after the display has left full screen, grows exactly
# that frame. No move reaches the program but its own.
demo_case_frames() {
  local origin x y
  origin=$(ui_origin "$demo_win")
  read -r x y <<<"$origin"
  ui_key ctrl+m
  wait_line "$demo_log" '^frame 140,130,459,369 full=0' 10 || fail "Ctrl+M: no frame (140, 130)-(459, 369)"
  ui_key ctrl+g
  wait_line "$demo_log" '^frame 140,130,499,389 full=0' 10 || fail "Ctrl+G: no frame (140, 130)-(499, 389)"
  wait_for '[ "$(ui_size "$demo_win")" = "360 260" ]' 10     || fail "Ctrl+G: the window is $(ui_size "$demo_win"), not 360 260"
  local moved_to=$origin
  ui_places_windows && moved_to="$((x + 40)) $((y + 30))"
  wait_for '[ "$(ui_origin "$demo_win")" = "$moved_to" ]' 10     || fail "Ctrl+M: the window is at $(ui_origin "$demo_win"), expected $moved_to (it was at $origin)"

  local screen
  screen=$(ui_screen_size)
  ui_key ctrl+f
  wait_line "$demo_log" '^frame 0,0,1023,767 full=1' 10 || fail "Ctrl+F: the frame does not cover the screen"
  wait_for '[ "$(ui_fullscreen "$demo_win")" = 1 ]' 10 || fail "Ctrl+F: the display did not go full screen"
  wait_for '[ "$(ui_size "$demo_win")" = "$screen" ]' 10     || fail "Ctrl+F: the window is $(ui_size "$demo_win") on a screen of $screen"
  ui_wait_pixel screen 512 384 $BLUE 10 || fail "full screen shows $(ui_pixel screen 512 384) at the centre"

  ui_key ctrl+f
  wait_line "$demo_log" '^frame 140,130,499,389 full=0' 10 || fail "Ctrl+F again: the frame did not come back"
  wait_for '[ "$(ui_fullscreen "$demo_win")" = 0 ]' 10 || fail "Ctrl+F again: the display stayed full screen"
  ui_key ctrl+g
  wait_line "$demo_log" '^frame 140,130,539,409 full=0' 10     || fail "after full screen the frame is not the one from before: $(grep '^frame' "$demo_log" | tail -n1)"
  wait_for '[ "$(ui_size "$demo_win")" = "400 280" ]' 10     || fail "after full screen and Ctrl+G the window is $(ui_size "$demo_win"), not 400 280"
  ui_places_windows && { wait_for '[ "$(ui_origin "$demo_win")" = "$moved_to" ]' 10     || fail "after full screen the window is at $(ui_origin "$demo_win"), not $moved_to"; }
  local moves
  moves=$(grep '^moved' "$demo_log" | tr '\n' ' ')
  [ "$moves" = "moved 140,130 moved 0,0 moved 140,130 " ] || fail "moves the program did not make: $moves"
}

# Presses Return in the dialog titled $1 once the demo reports it shown and the display has it.
demo_answer_dialog() {
  wait_line "$demo_log" "^dialog-shown $1" 15 || fail "no $1 dialog"
  ui_wait_window "$1" 10 || fail "the $1 dialog is not on the screen"
  ui_activate "$(ui_window "$1")" || fail "the $1 dialog did not take the focus"
  ui_key Return
}

# Printing to the queue of lib/cups.sh: Ctrl+R draws the red rectangle, Ctrl+U runs page setup
# and Ctrl+P the print dialog, each answered with Return as a user would. The one page that
# comes out, rendered by pdftoppm a pixel a point, has the size page setup chose and shows the
# view's (0, 0, 199, 99) at twice its size at the printable area's corner.
demo_case_print() {
  need_tools pdfinfo pdftoppm
  E2E_LOGS+=("$cups_dir/log/error_log")
  ui_activate "$demo_win" || fail "the demo's window did not take the focus"
  ui_key ctrl+r
  wait_line "$demo_log" '^fill-red' 10 || fail "Fill Red did not arrive"
  ui_key ctrl+u
  demo_answer_dialog "Page Setup"
  wait_line "$demo_log" '^page-setup status=0 ' 15 || fail "page setup was not confirmed"
  ui_activate "$demo_win" || fail "the demo's window did not take the focus back"
  ui_key ctrl+p
  demo_answer_dialog "Print"
  wait_line "$demo_log" '^print-dialog status=0' 15 || fail "the print dialog was not confirmed"
  wait_line "$demo_log" '^printed ok=1' 30 || fail "the job was not printed"

  local pdf
  pdf=$(cups_wait_pdf 60) || fail "no PDF came out of the printer: $(ls -la "$cups_out")"
  local pages
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  [ "$pages" = 1 ] || fail "expected one page, got $pages"
  local size width height logged
  size=$(pdfinfo "$pdf" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')
  read -r width height <<<"$size"
  logged=$(sed -n 's/^page-setup status=0 paper=\([0-9]*\)x\([0-9]*\)/\1 \2/p' "$demo_log" | tail -n1)
  [ "$(printf '%.0f %.0f' "$width" "$height")" = "$logged" ] ||
    fail "the page is $size points, page setup chose $logged"

  # One pixel a point. The view's (0, 0, 199, 99) at scale 2 covers 400 x 200 points from the
  # printable corner: blue, with the red rectangle of (50, 50, 149, 99) at (100, 100, 299, 199).
  pdftoppm -r 72 -png -singlefile "$pdf" "$work/page" || fail "pdftoppm could not render the page"
  local left top
  read -r left top <<<"$(sed -n 's/^printed ok=1 at=\([0-9.]*\),\([0-9.]*\)/\1 \2/p' "$demo_log")"
  left=${left%.*} top=${top%.*}
  local white=255,255,255 x y expected what got
  # Within three points of every edge: the scale is right, and the corner is where it belongs.
  while read -r x y expected what; do
    got=$(image_pixel "$work/page.png" $((left + x)) $((top + y)))
    # Within 24 a channel: the PDF's images may be compressed lossily.
    demo_near "$got" "${!expected}" || fail "$what at ($x, $y): expected ${!expected}, got $got"
  done <<'CHECKS'
20 20 BLUE the view's blue
380 180 BLUE the view's blue at the far corner
200 150 RED the red rectangle
103 150 RED the red rectangle's left edge, inside
96 150 BLUE the red rectangle's left edge, outside
296 150 RED the red rectangle's right edge, inside
303 150 BLUE the red rectangle's right edge, outside
200 103 RED the red rectangle's top, inside
200 96 BLUE the red rectangle's top, outside
200 196 RED the red rectangle's bottom, inside
200 203 white the paper below the drawing
397 100 BLUE the drawing's right edge, inside
403 100 white the paper right of the drawing
CHECKS
}

# True when colours $1 and $2 ("r,g,b") are within 24 of each other in every channel.
demo_near() {
  local r1 g1 b1 r2 g2 b2 d
  IFS=, read -r r1 g1 b1 <<<"$1"
  IFS=, read -r r2 g2 b2 <<<"$2"
  for d in $((r1 - r2)) $((g1 - g2)) $((b1 - b2)); do
    [ "${d#-}" -le 24 ] || return 1
  done
}

# Quit through the application's menu shortcut; the program ends cleanly.
# Whether the image $1 shows the checker of $4 x $5 pixels with its left-top at ($2, $3): black
# where x + y is even, white elsewhere, every pixel.
checker_shown() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- | awk -v want=$(($4 * $5)) '
    NR > 1 {
      split($1, at, /[,:]/)
      colour = substr($3, 1, 7)
      expected = (at[1] + at[2]) % 2 == 0 ? "#000000" : "#FFFFFF"
      if (colour != expected) bad++
      seen++
    }
    END { exit !(seen == want && bad == 0) }'
}

# The checker: the demo draws it at the device pixel ratio it reports, which must be $1, and
# says where it lies in the content's device pixels; the screen, whose pixels are those device
# pixels, shows it unchanged there, the view's blue around it.
demo_case_checker() {
  local ratio=$1 x y size w h
  ui_key ctrl+k
  wait_line "$demo_log" "^checker device .* ratio $ratio\$" 10 \
    || fail "no checker drawn at ratio $ratio: $(grep '^checker' "$demo_log" | tail -n1)"
  read -r x y size <<<"$(grep "^checker device .* ratio $ratio\$" "$demo_log" | tail -n1 |
    sed 's/^checker device \([0-9]*\),\([0-9]*\) \([0-9x]*\) .*/\1 \2 \3/')"
  w=${size%x*} h=${size#*x}
  wait_for "ui_shot '$demo_win' '$work/checker.png' && checker_shown '$work/checker.png' $x $y $w $h" 10 \
    || fail "at ratio $ratio the screen does not show the checker one pixel per device pixel at ($x, $y)"
  [ "$(image_pixel "$work/checker.png" $((x - 1)) "$y")" = "$BLUE" ] \
    || fail "left of the checker: $(image_pixel "$work/checker.png" $((x - 1)) "$y")"
  [ "$(image_pixel "$work/checker.png" $((x + w)) $((y + h - 1)))" = "$BLUE" ] \
    || fail "right of the checker: $(image_pixel "$work/checker.png" $((x + w)) $((y + h - 1)))"
}

demo_case_quit() {
  kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended early"
  ui_key ctrl+q 2>/dev/null || true
  if ! wait_for "! kill -0 $demo_pid" 10; then
    local shown=gone
    ui_exists "$demo_win" && shown="still shown"
    fail "the demo did not quit (its window: $shown; its threads: $(grep -h State /proc/$demo_pid/task/*/status 2>/dev/null | sort | uniq -c | tr -s ' \n' ' '))"
  fi
  local status=0
  wait "$demo_pid" || status=$?
  [ $status = 0 ] || fail "the demo exited with status $status"
  grep -q '^quit' "$demo_log" || fail "the demo did not log its end"
}
