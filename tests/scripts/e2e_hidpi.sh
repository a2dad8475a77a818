#!/usr/bin/env bash
# End to end on the Qt display under Xvfb and openbox at device pixel ratios 2 and 1.5
# (QT_SCALE_FACTOR, honoured exactly, fractions too): the kit demo's window is its size times the
# ratio in screen pixels, and its checker of single pixels (File > Checker), drawn one bitmap
# pixel per device pixel, shows in a screenshot as exactly that (lib/demo_cases.sh). Every step
# waits for the event it needs, each with a bound. Skips (exit 77) when no X server can start or
# a tool it drives the display with is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init demo -- "$@"
. "$lib/x11.sh"
. "$lib/demo_cases.sh"

x11_start 1024x768
for scale in 2 1.5; do
  echo "e2e: QT_SCALE_FACTOR=$scale"
  export QT_SCALE_FACTOR=$scale
  demo_start
  # 320 x 240 units.
  expected_size="$(awk -v s=$scale 'BEGIN { printf "%d %d", int(320 * s + 0.5), int(240 * s + 0.5) }')"
  [ "$(ui_size "$demo_win")" = "$expected_size" ] \
    || fail "at $scale the window is $(ui_size "$demo_win"), not $expected_size"
  demo_case_checker "$scale"
  demo_case_quit
done
echo "e2e: all checks passed"
