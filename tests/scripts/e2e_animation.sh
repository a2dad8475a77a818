#!/usr/bin/env bash
# End to end: the real `pictra` plays an animated GIF on the Qt display under Xvfb and openbox.
# A GIF of two frames (red for 200 ms, blue for 200 ms, looping for ever) shows both colours
# within a second of its window showing; Last Page (Ctrl+Shift+Right) stops it on the last frame
# (blue, for good). Animations play only where frames are decoded in the viewer's own process
# (PICTRA_DECODE_IN_PROCESS=1): the confined decoder's protocol does not carry an animation's
# timing, so through it animations show as pages, as before. Exits 77 (a skip) when the X server
# or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
need_tools convert
x11_start 1024x768

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
gif=$work/red-blue.gif
convert -delay 20 -size 120x90 xc:red xc:blue -loop 0 "$gif"

E2E_LOGS+=("$work/pictra.out")
PICTRA_DECODE_IN_PROCESS=1 "$pictra" "$gif" >"$work/pictra.out" 2>&1 &
e2e_track_program $!
ui_wait_window "$gif" 20 || fail "no window titled $gif"
win=$(ui_window "$gif")
ui_activate "$win" || true
xdotool mousemove 1020 760

# The colour at the middle of the image, which lies at the window's left below its menu bar.
colour() { ui_pixel "$win" 60 80; }
red=255,0,0
blue=0,0,255
wait_for "[ \"\$(colour)\" = $red ] || [ \"\$(colour)\" = $blue ]" 20 \
  || fail "the window never showed the first frame (it shows $(colour))"

# From the first colour seen, the other within a second (times E2E_PATIENCE, for loaded
# machines and sanitizer builds).
first=$(colour)
seen_both() {
  local now
  now=$(colour)
  [ "$now" = $red ] || [ "$now" = $blue ] || return 1
  [ "$now" != "$first" ]
}
wait_for seen_both 1 || fail "the animation did not move from $first within a second"
echo "both colours shown"

# Last Page stops it on the last frame: blue, and it stays so.
ui_key ctrl+shift+Right
wait_for "[ \"\$(colour)\" = $blue ]" 5 || fail "Last Page did not show the last frame ($(colour))"
for _ in $(seq 10); do
  [ "$(colour)" = $blue ] || fail "the animation went on after Last Page: $(colour)"
  sleep 0.1
done
echo "e2e animation: all checks passed"
