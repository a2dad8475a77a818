#!/usr/bin/env bash
# End to end: the real `pictra` and the clipboard under a headless sway, against other Wayland
# programs (wl-copy, wl-paste): a selection drawn with the pointer and copied with Ctrl+C reads
# back as an image/png of the selection's size and pixels, and a PNG put there with wl-copy pastes
# in with Ctrl+V. The cases of lib/viewer_cases.sh. Skips (exit 77) when sway cannot start or a
# tool is missing.
#   $1 build folder, $2 source folder
set -euo pipefail
build=$1
source=${2:-$(dirname "$0")/../..}
pictra=$build/src/pictra
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/tests/scripts/e2e_lsan.supp"
[ -x "$pictra" ] || { echo "no program at $pictra" >&2; exit 1; }
lib=$source/tests/scripts/lib
. "$lib/common.sh"
. "$lib/viewer_cases.sh"
. "$lib/wayland.sh"

wl_start 1024x768
viewer_setup
viewer_case_copy_selection
viewer_case_paste_png
echo "e2e wayland clipboard: all checks passed"
