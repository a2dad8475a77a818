# The viewer's end-to-end cases, written against the ui_* functions of a display library
# (lib/wayland.sh, lib/x11.sh), so that each display runs the same checks on the real `pictra`.
# They look only at what a user sees and what the program leaves behind: windows and their
# titles, pixels on the screen, the clipboard, files and their attributes.
#   viewer_setup             the images and a private settings and data folder
#   viewer_start FILE…       starts pictra; sets $app
#   viewer_case_open_two     two files: two windows titled with their full paths
#   viewer_case_one_to_one   a.png at 1:1 right below the menu bar, its left margin and frame
#                            in sight
#   viewer_case_popup        the right button opens the pop-up menu by the pointer
#   viewer_case_rotate       Ctrl+] turns the image and writes the orientation attribute
#   viewer_case_next         Space shows the next file of the folder in the same window
#   viewer_case_full_screen  the content at its frame; Ctrl+F: the display's full-screen state,
#                            the image centred; and back
#   viewer_case_about        File > About chosen with the pointer and keys, closed with Return
#   viewer_case_open_panel   File > Open clicked with the pointer: the open panel
#   viewer_case_close_quit   Ctrl+W closes a window; on the last one the program quits
#   viewer_case_leftovers    the settings file and the desktop's recent documents
#   viewer_case_reopen_turned  a.png opened again shows the turn its attribute holds
#   viewer_case_not_an_image   a file that is no image: the alert, then the open panel
#   viewer_case_copy_selection  a selection drawn with the pointer, Ctrl+C, read as image/png
#   viewer_case_paste_png    an image/png from another program pasted with Ctrl+V
#   viewer_case_close_while_opening  Ctrl+W on the window of a TIFF of 200,000 one-pixel pages,
#                            made here, closes it at once; the program then ends
# Needs lib/common.sh, a display library, $pictra (the program) and $source.

R=255,0,0 B=0,0,255 G=0,255,0 Y=255,255,0 TEAL=0,128,128 BLACK=0,0,0
# a.png (200 wide) and c.png get windows of the minimum width, 250, wider than the image and its
# two margins of 16 and frames of 1: nothing scrolls sideways, and image column x lies at window
# column x + 17. Vertically the window fits the image, which starts scrolled to its top frame:
# image row y lies at window row y + 21, right below the menu bar.
L=17

viewer_setup() {
  need_tools convert identify getfattr perl
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
  img=$work/img
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$img"
  # a.png: 200 x 160 in four quadrants, red | blue over green | yellow; b.png a plain teal.
  convert -size 200x160 'xc:rgb(255,0,0)' \
    -fill 'rgb(0,0,255)' -draw 'rectangle 100,0 199,79' \
    -fill 'rgb(0,255,0)' -draw 'rectangle 0,80 99,159' \
    -fill 'rgb(255,255,0)' -draw 'rectangle 100,80 199,159' "$img/a.png"
  convert -size 120x90 'xc:rgb(0,128,128)' "$img/b.png"
  echo "not a picture" >"$work/notes.txt"
  viewer_run=0
}

viewer_start() {
  viewer_run=$((viewer_run + 1))
  local out=$work/run$viewer_run.out
  E2E_LOGS+=("$out")
  "$pictra" "$@" >"$out" 2>&1 &
  app=$!
  e2e_track_program $app
}

# Waits up to $2 seconds for program $1 to end; fails unless it ended with status 0.
viewer_wait_end() {
  wait_for "! kill -0 $1" "$2" || return 1
  local status=0
  wait "$1" || status=$?
  [ $status = 0 ] || fail "pictra exited with status $status"
}

viewer_attr() {
  getfattr -e hex -n user.Pictra:orientation "$1" 2>/dev/null | sed -n "s/^user.Pictra:orientation=//p"
}

# Opens window $1's File menu with a click on its title and waits until it covers the pixel
# at ($2, $3), which shows something else before. A click that opened nothing is tried again.
viewer_open_file_menu() {
  local before
  before=$(ui_pixel "$1" "$2" "$3")
  for _ in 1 2 3; do
    ui_click "$1" 14 10
    wait_for "[ \"\$(ui_pixel $1 $2 $3)\" != '$before' ]" 5 && return 0
    ui_key Escape
  done
  return 1
}

# --- Cases -----------------------------------------------------------------------------------

viewer_case_open_two() {
  viewer_start "$img/a.png" "$img/b.png"
  ui_wait_window "$img/a.png" 20 || fail "no window titled $img/a.png"
  ui_wait_window "$img/b.png" 10 || fail "no window titled $img/b.png"
  win_a=$(ui_window "$img/a.png")
  win_b=$(ui_window "$img/b.png")
}

# The image at 1:1 right below the menu bar: the quadrants' edges on the exact pixels, and, as
# the window is wider than the image, its left margin and frame in sight (and the right ones).
viewer_case_one_to_one() {
  ui_activate "$win_a" || fail "a.png's window did not take the focus"
  ui_wait_pixel "$win_a" $L 21 $R 10 || fail "a.png's first pixel is $(ui_pixel "$win_a" $L 21), not red"
  ui_shot "$win_a" "$work/a.png" || fail "no screenshot of a.png's window"
  local check
  for check in "99 21 $R" "100 21 $B" "199 21 $B" "0 100 $R" "0 101 $G" "99 180 $G" "100 180 $Y" \
    "199 180 $Y" "-1 21 $BLACK" "-1 180 $BLACK" "200 21 $BLACK" "200 180 $BLACK"; do
    set -- $check
    [ "$(image_pixel "$work/a.png" $((L + $1)) "$2")" = "$3" ] \
      || fail "a.png at ($1, $2) shows $(image_pixel "$work/a.png" $((L + $1)) "$2"), not $3"
  done
  # The margin left of the frame is the view's surround, neither frame nor image.
  local margin
  for check in 0 8 15; do
    margin=$(image_pixel "$work/a.png" "$check" 100)
    [ "$margin" != $BLACK ] && [ "$margin" != $R ] && [ "$margin" != $G ] \
      || fail "a.png's left margin at window column $check shows $margin"
  done
}

# The right button opens the view's pop-up menu with its corner 10 pixels above and left of the
# pointer, over the window wherever the display put it: the menu covers the red quadrant from
# there, and not beyond its corner; it stays open once the button is up. Escape closes it. The
# button is held until the menu shows: the view asks for the buttons when it handles the press,
# and a release already queued by then would say none is down.
viewer_case_popup() {
  ui_activate "$win_a"
  # Looked at away from the pointer, which screenshots may show.
  ui_wait_pixel "$win_a" 70 55 $R 10 || fail "a.png is not shown under the pointer"
  ui_button_down "$win_a" 30 45 3
  wait_for "[ \"\$(ui_pixel $win_a 70 55)\" != $R ]" 10 || fail "the right button opened no pop-up menu at the pointer"
  ui_button_up 3
  ui_shot "$win_a" "$work/popup.png"
  [ "$(image_pixel "$work/popup.png" 22 37)" != $R ] || fail "the pop-up menu does not reach 10 pixels above and left of the pointer"
  [ "$(image_pixel "$work/popup.png" 17 32)" = $R ] || fail "the pop-up menu reaches beyond its corner, 10 pixels above and left of the pointer"
  ui_key Escape
  ui_wait_pixel "$win_a" 70 55 $R 10 || fail "the pop-up menu did not close"
}

# Ctrl+] turns the image clockwise and stores the turn in the file's attribute.
viewer_case_rotate() {
  ui_activate "$win_a"
  ui_key ctrl+bracketright
  wait_for '[ "$(viewer_attr "$img/a.png")" = 0x01000000 ]' 10 \
    || fail "no user.Pictra:orientation 1 on a.png after Ctrl+] (got '$(viewer_attr "$img/a.png")')"
  # Turned clockwise: the green quadrant is now at the top left.
  ui_wait_pixel "$win_a" $((L + 10)) 31 $G 10 || fail "the turned image shows $(ui_pixel "$win_a" $((L + 10)) 31) at its top left"
}

# Space: the next file of the folder in the same window.
viewer_case_next() {
  ui_activate "$win_a"
  ui_key space
  wait_for '[ "$(ui_title "$win_a")" = "$img/b.png" ]' 10 \
    || fail "Space did not show b.png (title $(ui_title "$win_a"))"
}

# Ctrl+F: the window in the display's full-screen state, covering the screen, the image centred;
# Ctrl+F again: the same size (and, where programs place windows, the same place) as before.
viewer_case_full_screen() {
  ui_activate "$win_a"
  local size origin screen
  size=$(ui_size "$win_a")
  origin=$(ui_origin "$win_a")
  screen=$(ui_screen_size)
  # Where programs place windows, a new window's content lies at its frame, (5, 24), the
  # decoration around it.
  if ui_places_windows; then
    [ "$origin" = "5 24" ] || fail "the content lies at $origin, not at the frame's 5 24"
  fi
  ui_key ctrl+f
  wait_for '[ "$(ui_fullscreen "$win_a")" = 1 ]' 10 || fail "Ctrl+F: the display did not go full screen"
  wait_for '[ "$(ui_size "$win_a")" = "$screen" ]' 10 \
    || fail "full screen gave a window of $(ui_size "$win_a") on a screen of $screen"
  if ui_places_windows; then
    wait_for '[ "$(ui_origin "$win_a")" = "0 0" ]' 10 || fail "full screen put the window at $(ui_origin "$win_a")"
  fi
  ui_wait_pixel screen 512 384 $TEAL 10 || fail "full screen shows $(ui_pixel screen 512 384) at the centre"
  [ "$(ui_pixel screen 5 5)" != $TEAL ] || fail "full screen: the small image is not centred"
  ui_key ctrl+f
  wait_for '[ "$(ui_fullscreen "$win_a")" = 0 ]' 10 || fail "Ctrl+F again: the display stayed full screen"
  wait_for '[ "$(ui_size "$win_a")" = "$size" ]' 10 \
    || fail "after full screen the window is $(ui_size "$win_a"), was $size"
  if ui_places_windows; then
    wait_for '[ "$(ui_origin "$win_a")" = "$origin" ]' 10 \
      || fail "after full screen the window is at $(ui_origin "$win_a"), was at $origin"
  fi
  return 0
}

# The about box, chosen from the File menu opened with the pointer; Return closes it.
viewer_case_about() {
  ui_activate "$win_a"
  local shown=0
  for _ in 1 2 3; do
    viewer_open_file_menu "$win_a" 40 40 || fail "the File menu did not open"
    ui_key Up Up Return
    if ui_wait_window "About Pictra" 5; then
      shown=1
      break
    fi
    ui_key Escape Escape
  done
  [ $shown = 1 ] || fail "File > About Pictra… showed no about box"
  local about
  about=$(ui_window "About Pictra")
  ui_activate "$about" || fail "the about box did not take the focus"
  ui_key Return
  wait_for '[ -z "$(ui_window "About Pictra")" ]' 10 || fail "the about box did not close"
}

# File > Open clicked with the pointer: the open panel; Escape closes it.
viewer_case_open_panel() {
  ui_activate "$win_a"
  local opened=0
  for _ in 1 2 3; do
    viewer_open_file_menu "$win_a" 40 40 || fail "the File menu did not open"
    ui_click "$win_a" 40 33
    if ui_wait_window Open 5; then
      opened=1
      break
    fi
    ui_key Escape Escape
  done
  [ $opened = 1 ] || fail "clicking File > Open opened no panel"
  ui_activate "$(ui_window Open)" || fail "the open panel did not take the focus"
  ui_key Escape
  wait_for '[ -z "$(ui_window Open)" ]' 10 || fail "the open panel did not close"
}

# Ctrl+W closes a window; on the last one the program quits.
viewer_case_close_quit() {
  # A key injected while the compositor hands the new virtual keyboard's keymap over can be
  # lost under load (as the menu cases allow for): asked again, on the same window, while it
  # is still there.
  local closed=0
  for _ in 1 2 3; do
    ui_exists "$win_b" || { closed=1; break; }
    ui_activate "$win_b" || continue
    ui_key ctrl+w
    if wait_for "! ui_exists $win_b" 5; then
      closed=1
      break
    fi
  done
  [ $closed = 1 ] || fail "Ctrl+W did not close the second window"
  kill -0 "$app" 2>/dev/null || fail "the program quit with a window left"
  ui_activate "$win_a"
  ui_key ctrl+w 2>/dev/null || true
  viewer_wait_end "$app" 10 || fail "the program did not quit after its last window closed"
}

# What it leaves behind: the settings file and the recent documents.
viewer_case_leftovers() {
  [ -s "$XDG_CONFIG_HOME/Pictra_settings" ] || fail "no settings file was written"
  grep -q "file://$img/a.png" "$XDG_DATA_HOME/recently-used.xbel" 2>/dev/null \
    || fail "a.png is not in recently-used.xbel"
  grep -q "file://$img/b.png" "$XDG_DATA_HOME/recently-used.xbel" || fail "b.png is not in recently-used.xbel"
}

# a.png again: shown turned, as its attribute says; Ctrl+Q quits.
viewer_case_reopen_turned() {
  viewer_start "$img/a.png"
  ui_wait_window "$img/a.png" 20 || fail "a.png did not open again"
  win_a=$(ui_window "$img/a.png")
  ui_activate "$win_a"
  ui_wait_pixel "$win_a" $((L + 10)) 31 $G 10 || fail "a.png reopened shows $(ui_pixel "$win_a" $((L + 10)) 31) at its top left, not turned"
  [ "$(ui_pixel "$win_a" 150 31)" = $R ] || fail "a.png reopened: the red quadrant is not at the top right"
  ui_key ctrl+q 2>/dev/null || true
  viewer_wait_end "$app" 10 || fail "Ctrl+Q did not quit"
}

# Not an image: the alert, then the open panel; cancelling it quits.
viewer_case_not_an_image() {
  viewer_start "$work/notes.txt"
  ui_wait_window Pictra 20 || fail "no load-failure alert for notes.txt"
  ui_activate "$(ui_window Pictra)"
  ui_key Return
  ui_wait_window Open 10 || fail "no open panel after the alert"
  ui_activate "$(ui_window Open)"
  ui_key Escape
  viewer_wait_end "$app" 10 || fail "cancelling the open panel did not quit"
}

# Whether the program edits through the clipboard yet: the view's copy to the clipboard exists.
# A selection drawn with the pointer over the middle of a.png, from image pixel (90, 70) to
# (109, 89): Ctrl+C puts it on the clipboard, and another program reads it as a 20 x 20 PNG with
# the four quadrants' colours in its four corners.
viewer_case_copy_selection() {
  cp "$img/a.png" "$img/c.png"
  viewer_start "$img/c.png"
  ui_wait_window "$img/c.png" 20 || fail "c.png did not open"
  win_c=$(ui_window "$img/c.png")
  ui_activate "$win_c"
  ui_wait_pixel "$win_c" $L 21 $R 10 || fail "c.png is not shown"
  # Image pixel (x, y) is window pixel (x + 17, y + 21). The button is held until the
  # selection's outline (dashes of black one pixel outside it) has reached the far corner: the
  # view follows the pointer while it asks for the buttons, and a release already queued would
  # end the drag where it began.
  ui_button_down "$win_c" $((L + 90)) 91 1
  ui_pointer "$win_c" $((L + 100)) 100
  ui_pointer "$win_c" $((L + 109)) 110
  wait_for "[ \$(ui_black_in_row $win_c $((L + 89)) 111 22) -ge 4 ]" 10 \
    || fail "no selection outline below (90, 70)-(109, 89) while dragging"
  ui_button_up 1
  ui_key ctrl+c
  wait_for 'ui_clip_read image/png "$work/copied.png" && is_png "$work/copied.png"' 10 \
    || fail "Ctrl+C put no image/png on the clipboard"
  [ "$(identify -format '%w %h' "$work/copied.png")" = "20 20" ] \
    || fail "the copied selection is $(identify -format '%w x %h' "$work/copied.png"), not 20 x 20"
  local check
  for check in "0 0 $R" "9 9 $R" "10 0 $B" "19 9 $B" "0 10 $G" "9 19 $G" "10 10 $Y" "19 19 $Y"; do
    set -- $check
    [ "$(image_pixel "$work/copied.png" "$1" "$2")" = "$3" ] \
      || fail "the copied selection at ($1, $2) is $(image_pixel "$work/copied.png" "$1" "$2"), not $3"
  done
}

# A 30 x 20 magenta PNG put on the clipboard by another program: Ctrl+V shows it over the image's
# top left corner, and the image beyond it (and beyond the selection box one pixel outside it)
# is unchanged.
viewer_case_paste_png() {
  [ -n "${win_c:-}" ] && ui_exists "$win_c" || fail "no window of c.png to paste into"
  convert -size 30x20 'xc:rgb(255,0,255)' "$work/magenta.png"
  ui_clip_write image/png "$work/magenta.png"
  ui_activate "$win_c"
  ui_key ctrl+v
  local M=255,0,255
  ui_wait_pixel "$win_c" $((L + 5)) 26 $M 10 || fail "Ctrl+V: the pasted PNG is not at the top left ($(ui_pixel "$win_c" $((L + 5)) 26))"
  ui_shot "$win_c" "$work/pasted.png"
  local check
  for check in "0 21 $M" "29 40 $M" "32 25 $R" "5 43 $R" "150 25 $B"; do
    set -- $check
    [ "$(image_pixel "$work/pasted.png" $((L + $1)) "$2")" = "$3" ] \
      || fail "after the paste ($1, $2) shows $(image_pixel "$work/pasted.png" $((L + $1)) "$2"), not $3"
  done
  ui_key ctrl+q 2>/dev/null || true
  viewer_wait_end "$app" 10 || fail "Ctrl+Q did not quit after the paste"
}

# A little-endian TIFF of $2 one-pixel grey pages into $1, each directory followed by the next.
viewer_chain_tiff() {
  perl -e '
    my ($n, $out) = @ARGV;
    open(my $f, ">:raw", $out) or die "$out: $!";
    my $entries = 8; my $size = 2 + 12 * $entries + 4; my $block = $size + 2;
    print $f pack("A2 v V", "II", 42, 8);
    for my $i (0 .. $n - 1) {
      my $at = 8 + $i * $block; my $next = $i + 1 < $n ? $at + $block : 0;
      print $f pack("v", $entries);
      print $f pack("v v V V", @$_) for ([256, 3, 1, 1], [257, 3, 1, 1], [258, 3, 1, 8],
        [259, 3, 1, 1], [262, 3, 1, 1], [273, 4, 1, $at + $size], [278, 3, 1, 1], [279, 4, 1, 1]);
      print $f pack("V C C", $next, 128, 0);
    }' "$2" "$1"
}

# The window of a TIFF of 200,000 pages (whose page menu once took the display 20 s to build, and
# whose decode may still run): Ctrl+W closes it at once, and the program, left without a window,
# ends. On its own, in a folder of its own.
viewer_case_close_while_opening() {
  mkdir -p "$work/chain"
  local tiff=$work/chain/chain.tif
  viewer_chain_tiff "$tiff" 200000
  viewer_start "$tiff"
  ui_wait_window "$tiff" 30 || fail "no window for the TIFF of 200,000 pages"
  local win
  win=$(ui_window "$tiff")
  ui_activate "$win" || fail "the TIFF's window did not take the focus"
  ui_key ctrl+w
  wait_for "! ui_exists $win" 5 || fail "Ctrl+W did not close the window of 200,000 pages at once"
  viewer_wait_end "$app" 30 || fail "the program did not end after the TIFF's window closed"
}
