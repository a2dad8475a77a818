#!/usr/bin/env bash
# End to end on the Qt display under Xvfb and openbox: the kit demo's menu item chosen with
# xdotool reaches the window thread, its drawing shows in a screenshot at the expected pixels,
# its clipboard bitmap is read by xclip as a PNG, a PNG put there by xclip pastes back as a
# bitmap, moves, resizes, full screen and back follow the frame the program gives, and Ctrl+Q
# ends it: the cases of lib/demo_cases.sh, which Wayland runs too (e2e_wayland_display.sh).
# Every step waits for the event it needs (a log line of the demo, a window mapped, a pixel on
# the screen, a process gone), each with a bound; none waits a fixed time. Skips (exit 77) when
# no X server can start or a tool it drives the display with is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init demo -- "$@"
. "$lib/x11.sh"
. "$lib/demo_cases.sh"

x11_start 1024x768
demo_start
[ "$(ui_pid "$demo_win")" = "$demo_pid" ] || fail "the window titled Kit Demo is not the demo's"
[ "$(ui_size "$demo_win")" = "320 240" ] || fail "the window's size is $(ui_size "$demo_win"), not 320 240"

demo_case_menu
demo_case_drawing
demo_case_copy
demo_case_paste
demo_case_frames
demo_case_quit
echo "e2e: all checks passed"
