#!/usr/bin/env bash
# End to end on the Qt display under sway (headless) with the output at scale 2 and at 1.5: at 2
# the kit demo draws at device pixel ratio 2 and its checker of single pixels (File > Checker)
# shows in a screenshot one bitmap pixel per screen pixel (lib/demo_cases.sh). Qt 6.4's Wayland
# client knows whole buffer scales only: at an output scale of 1.5 the compositor asks for 2, the
# window is drawn at ratio 2, the sharpest Qt can give there, and the compositor reduces it to the
# output (so single pixels are not kept: that is not checked, the ratio is). Every step waits for
# the event it needs, each with a bound. Skips (exit 77) when sway or a tool is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init demo -- "$@"
. "$lib/wayland.sh"
. "$lib/demo_cases.sh"

wl_start 1024x768
for scale in 2 1.5; do
  echo "e2e: output scale $scale"
  swaymsg output HEADLESS-1 scale $scale >/dev/null
  wait_for "[ \"\$(swaymsg -t get_outputs -r | jq -r 'first(.[] | select(.active)) | .scale')\" = $scale ]" 10 \
    || fail "the output did not take scale $scale"
  demo_start
  # The window keeps its 320 x 240 units.
  [ "$(ui_size "$demo_win")" = "320 240" ] || fail "at $scale the window is $(ui_size "$demo_win")"
  if [ "$scale" = 2 ]; then
    demo_case_checker 2
  else
    ui_key ctrl+k
    wait_line "$demo_log" '^checker device .* ratio 2$' 10 \
      || fail "at output scale 1.5 the window is not drawn at ratio 2: $(grep '^checker\|^ratio' "$demo_log" | tail -n2)"
  fi
  demo_case_quit
done
echo "e2e: all checks passed"
