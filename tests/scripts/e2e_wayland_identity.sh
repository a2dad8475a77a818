#!/usr/bin/env bash
# End to end under headless sway: a start-up token given in XDG_ACTIVATION_TOKEN is handed to the
# compositor (xdg-activation-v1 "activate" with that token and the first window's surface, as
# libwayland's own trace shows the request; Qt makes it), once, for the window with the app id
# "org.pictra.Pictra"; without a token no such request is made. Skips (exit 77) without sway or a
# tool the Wayland scripts need.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/wayland.sh"
wl_start 1024x768
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/img"
convert -size 120x90 'xc:rgb(200,40,40)' "$work/img/a.png"

run=0
# Runs pictra on a.png with libwayland's trace of the requests it sends (and the environment
# given as arguments); waits for its window: sets $app, $trace and $win.
start_traced() {
  run=$((run + 1))
  trace=$work/trace$run.log
  E2E_LOGS+=("$trace")
  env "$@" WAYLAND_DEBUG=client "$pictra" "$work/img/a.png" >"$work/run$run.out" 2>"$trace" &
  app=$!
  e2e_track_program "$app"
  ui_wait_window "$work/img/a.png" 30 || fail "no window for a.png (run $run)"
  win=$(ui_window "$work/img/a.png")
}
activations() { grep -cE "xdg_activation_v1@[0-9]+\.activate\(" "$trace" || true; }

token="pictra-e2e-token-$$"
start_traced XDG_ACTIVATION_TOKEN="$token"
[ "$(ui_app_id "$win")" = org.pictra.Pictra ] || fail "the window's app id is $(ui_app_id "$win")"
wait_for "grep -qE 'xdg_activation_v1@[0-9]+\.activate\(\"$token\", wl_surface@[0-9]+\)' '$trace'" 10 \
  || fail "the start-up token was not handed to the compositor: $(grep -m3 xdg_activation "$trace" || echo none)"
# The surface activated is a toplevel's (an xdg_surface was made for it) and the token went once.
surface=$(grep -oE "xdg_activation_v1@[0-9]+\.activate\(\"$token\", wl_surface@[0-9]+" "$trace" | sed 's/.*wl_surface@//')
grep -qE "xdg_wm_base@[0-9]+\.get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@$surface\)" "$trace" \
  || fail "the surface activated (wl_surface@$surface) is no window's"
[ "$(activations)" = 1 ] || fail "the token was handed over $(activations) times: $(grep -E "activate\\(" "$trace" | head -4)"
kill -0 "$app" || fail "pictra ended after handing the token over"
kill "$app"
wait "$app" 2>/dev/null || true

start_traced -u XDG_ACTIVATION_TOKEN
[ "$(activations)" = 0 ] || fail "without a token, $(activations) activation requests were made"
kill "$app"
wait "$app" 2>/dev/null || true
echo "e2e: all checks passed"
