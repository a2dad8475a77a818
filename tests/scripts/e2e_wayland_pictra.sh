#!/usr/bin/env bash
# End to end: the real `pictra` under a headless sway, as a native Wayland client found by the
# program itself, driven with the pointer of a virtual seat (pictra-virtual-seat) and wtype's
# keys, seen with grim and sway's window tree. The viewer's cases of lib/viewer_cases.sh, which
# X11 runs too (e2e_viewer.sh): windows titled with the files' full paths, the image at 1:1, the
# pop-up menu by the pointer, Ctrl+] and its attribute, Space, full screen and back, the about box
# and the open panel through the menu, Ctrl+W quitting after the last window, what the program
# leaves behind, the turn shown when the file opens again, the alert for a file that is no image,
# and the window of a TIFF of 200,000 pages closed at once with Ctrl+W. The clipboard's cases are e2e_wayland_clipboard.sh. Skips (exit 77) when sway cannot
# start or a tool is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/wayland.sh"
. "$lib/viewer_cases.sh"

wl_start 1024x768
# An X display named as well, as in a session with Xwayland: the program takes the Wayland one
# (this X display does not exist, so a program that went for it would not start).
export DISPLAY=:no-such-x-display
viewer_setup

viewer_case_open_two
# Native Wayland windows of this process, named by the desktop entry's id.
for win in "$win_a" "$win_b"; do
  [ "$(ui_shell "$win")" = xdg_shell ] || fail "window $win is not a Wayland one: $(ui_shell "$win")"
  [ "$(ui_pid "$win")" = "$app" ] || fail "window $win is not pictra's"
  [ "$(ui_app_id "$win")" = org.pictra.Pictra ] || fail "window $win has the app id $(ui_app_id "$win")"
done
viewer_case_one_to_one
viewer_case_popup
viewer_case_rotate
viewer_case_next
viewer_case_full_screen
viewer_case_about
viewer_case_open_panel
viewer_case_close_quit
viewer_case_leftovers
viewer_case_reopen_turned
viewer_case_not_an_image
viewer_case_close_while_opening
echo "e2e wayland pictra: all checks passed"
