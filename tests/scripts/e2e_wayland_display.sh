#!/usr/bin/env bash
# End to end on the Qt display under a headless sway: the kit demo as a native Wayland client
# (found by the program itself from WAYLAND_DISPLAY, with no DISPLAY) named by its desktop entry,
# its menu item chosen with the pointer and wtype, its drawing in a grim screenshot at the
# expected pixels, its clipboard bitmap read by wl-paste as a PNG, a PNG put there by wl-copy
# pasting back as a bitmap, moves honoured for the size only, full screen and back, and Ctrl+Q
# ending it: the cases of lib/demo_cases.sh, which X11 can run too. Every step waits for the
# event it needs with a bound. Skips (exit 77) when sway cannot start or a tool is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init demo -- "$@"
. "$lib/wayland.sh"
. "$lib/demo_cases.sh"

wl_start 1024x768
demo_start

# A native Wayland window of this process, named by its desktop entry's id.
[ "$(ui_shell "$demo_win")" = xdg_shell ] || fail "the demo's window is not a Wayland one: $(ui_shell "$demo_win")"
[ "$(ui_app_id "$demo_win")" = org.pictra.KitDemo ] || fail "the demo's app id is $(ui_app_id "$demo_win")"
[ "$(ui_pid "$demo_win")" = "$demo_pid" ] || fail "the window titled Kit Demo is not the demo's"
# The size the program asked for (a 320 x 240 frame) holds.
[ "$(ui_size "$demo_win")" = "320 240" ] || fail "the window's size is $(ui_size "$demo_win"), not 320 240"

demo_case_menu
demo_case_drawing
demo_case_copy
demo_case_paste
demo_case_frames
demo_case_quit
echo "e2e wayland: all checks passed"
