#!/usr/bin/env bash
# End to end, printing through the kit on the Qt display under a headless sway: the kit demo, a
# native Wayland client, runs page setup and the print dialog (answered with Return, as a user
# would) against a CUPS server of the test's own (tests/scripts/lib/cups.sh), and its view comes
# out of the PDF printer at twice its size at the printable area's corner: demo_case_print of
# lib/demo_cases.sh, which X11 runs too (e2e_print_kit.sh). Every step waits for its event with
# a bound. Skips (exit 77) when sway, CUPS or a tool it needs cannot run here.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init demo -- "$@"
# shellcheck source=lib/cups.sh
. "$lib/cups.sh"
. "$lib/wayland.sh"
. "$lib/demo_cases.sh"

cups_start "$work"
# Stopped last, after the display and the demo.
e2e_track "$cups_pid"
# The user's own CUPS and Qt settings stay out of it.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

wl_start 1024x768
demo_start
demo_case_print
echo "e2e wayland print (kit): all checks passed"
