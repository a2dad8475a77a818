#!/usr/bin/env bash
# End to end: the real `pictra` and the clipboard under a headless sway, against other Wayland
# programs (wl-copy, wl-paste): a selection drawn with the pointer and copied with Ctrl+C reads
# back as an image/png of the selection's size and pixels, and a PNG put there with wl-copy pastes
# in with Ctrl+V. The cases of lib/viewer_cases.sh; then, from lib/clipboard_cases.sh, a 20000 x
# 20000 PNG that wl-copy offers costs the idle program nothing, and the first Ctrl+V of a 10000 x
# 10000 one pastes it. Skips (exit 77) when sway cannot start or a tool is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/viewer_cases.sh"
. "$lib/wayland.sh"
. "$lib/clipboard_cases.sh"

wl_start 1024x768
viewer_setup
viewer_case_copy_selection
viewer_case_paste_png

viewer_start "$img/a.png"
ui_wait_window "$img/a.png" 20 || fail "a.png did not open"
win=$(ui_window "$img/a.png")
if clipboard_sanitised; then idle=8000 first=1000; else idle=20000 first=10000; fi
clipboard_large_png "$work/idle.png" $idle $idle 90,90,90
clipboard_case_idle_offer "$work/idle.png" $idle
rm -f "$work/idle.png"
clipboard_large_png "$work/first.png" $first $first 200,30,90
clipboard_case_first_paste "$work/first.png" $first 200,30,90 $((L + 5))
ui_key ctrl+q
viewer_wait_end "$app" 20 || fail "Ctrl+Q did not quit after the large paste"
echo "e2e wayland clipboard: all checks passed"
