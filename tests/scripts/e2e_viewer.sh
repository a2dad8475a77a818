#!/usr/bin/env bash
# End to end: the real `pictra` on the Qt display under Xvfb and openbox, driven with xdotool.
# The viewer's cases of lib/viewer_cases.sh, which Wayland runs too (e2e_wayland_pictra.sh):
# windows titled with the files' full paths, the image at 1:1 in a screenshot, the pop-up menu by
# the pointer, Ctrl+] writing the orientation attribute and the file shown turned when opened
# again, Space to the next file, Ctrl+F covering the screen and back to the same frame, the
# about box, File > Open clicked with the mouse opening the panel, Ctrl+W on the last window
# quitting, the settings file and the desktop's recently-used.xbel written, a file that is not
# an image reported before the open panel, and the window of a TIFF of 200,000 pages closed at
# once with Ctrl+W. Exits 77 (a skip) when the X server or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
. "$lib/viewer_cases.sh"

x11_start 1024x768
viewer_setup

viewer_case_open_two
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
echo "e2e viewer: all checks passed"
