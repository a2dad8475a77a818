# The Wayland side of the end-to-end scripts: sway on its headless backend with the pixman
# renderer, one output of a fixed size, every window floating (so that the size a program asks
# for holds) and without borders (so that a window's content starts at its rect). Clients reach
# it by WAYLAND_DISPLAY as a full path and drive it with the ui_* functions below, the same ones
# lib/x11.sh gives for X11, which the shared cases (lib/*_cases.sh) are written against.
#
# sway refuses to run as root: run by root (as CI is), it runs as the unprivileged user nobody
# with a runtime folder of its own (mode 0700, owned by nobody), which root reaches anyway; the
# clients keep their own runtime folder. Run by anyone else, it just runs as them.
#
# Its headless seat has no input devices, so pictra-virtual-seat (tests/common/wayland) gives it
# a pointer and a keyboard for the whole run: clients bind them from their start, and what wtype
# sends reaches clients that already listen. The pointer is moved and pressed through that tool
# too (its commands on a pipe, each answered once the compositor has it): sway's own `seat …
# cursor` moves the cursor without telling the client while a button is held, so no drag would
# reach it.
#
# Needs lib/common.sh sourced first, and $build (the build folder).

WL_SEAT=seat0

# Starts the compositor with an output of $1 (WIDTHxHEIGHT, default 1024x768) and exports what
# its clients need. Skips (exit 77) when sway or a tool is missing or sway cannot start.
wl_start() {
  local size=${1:-1024x768}
  need_tools sway swaymsg grim wtype wl-copy wl-paste jq convert identify
  local seat_tool=$build/tests/pictra-virtual-seat
  [ -x "$seat_tool" ] || skip "no $seat_tool (built where the Wayland client library is)"

  local rt=$work/sway
  mkdir -m 0700 "$rt"
  local as=()
  if [ "$(id -u)" = 0 ]; then
    need_tools setpriv
    # nobody walks through the scratch folder into its own runtime folder, and no further.
    chmod 0711 "$work"
    chown nobody:"$(id -gn nobody)" "$rt"
    as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  cat >"$rt/config" <<CONFIG
output HEADLESS-1 resolution $size position 0 0
xwayland disable
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
focus_follows_mouse no
CONFIG
  chmod 0644 "$rt/config"
  E2E_LOGS+=("$work/sway.log")
  env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$rt" HOME="$rt" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as[@]}" sway -c "$rt/config" >"$work/sway.log" 2>&1 &
  local sway_pid=$!
  e2e_track $sway_pid

  local socket="" ipc=""
  for _ in $(seq 300); do
    kill -0 $sway_pid 2>/dev/null || break
    socket=$(find "$rt" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
    ipc=$(find "$rt" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    sleep 0.1
  done
  if [ -z "$socket" ] || [ -z "$ipc" ]; then
    skip "sway did not start: $(tail -c 400 "$work/sway.log" | tr '\n' ' ')"
  fi
  export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
  # The clients' own runtime folder: Qt wants one owned by its user, mode 0700.
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  # The session is Wayland's: the program is to find that out itself, as Qt does.
  unset DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
  wait_for '[ "$(swaymsg -t get_outputs -r | jq "[.[] | select(.active)] | length")" -ge 1 ]' 10 \
    || skip "sway has no output: $(tail -c 400 "$work/sway.log" | tr '\n' ' ')"

  E2E_LOGS+=("$work/seat.out")
  mkfifo "$work/seat.in"
  "$seat_tool" <"$work/seat.in" >"$work/seat.out" 2>&1 &
  e2e_track $!
  # Held open for the whole run: the tool takes commands until it ends.
  exec {wl_seat_in}>"$work/seat.in"
  wl_commands=0
  wait_line "$work/seat.out" '^ready' 10 || fail "the virtual seat did not start"
  read -r wl_screen_w wl_screen_h <<<"$(ui_screen_size)"
  wait_for '[ "$(swaymsg -t get_seats -r | jq ".[] | select(.name == \"'$WL_SEAT'\") | .capabilities")" = 3 ]' 10 \
    || fail "the seat has no pointer and keyboard"
}

# Sends command $1 to the virtual seat's pointer and waits until the compositor has had it.
wl_pointer() {
  wl_commands=$((wl_commands + 1))
  echo "$1" >&"$wl_seat_in"
  wait_lines "$work/seat.out" '^ok' $wl_commands 5 || fail "the virtual seat did not take: $1"
}

# The tree's node for window $1 (its con id), as JSON; nothing when it is gone.
wl_node() {
  swaymsg -t get_tree -r | jq -c --argjson id "$1" 'first(.. | objects | select(.id? == $id)) // empty'
}

# --- The ui_* functions the shared cases use -------------------------------------------------

# The con id of the (first) window titled exactly $1; nothing when there is none.
ui_window() {
  swaymsg -t get_tree -r |
    jq -r --arg t "$1" 'first(.. | objects | select(has("app_id") and .name == $t) | .id) // empty'
}

# Waits up to $2 seconds for a window titled $1.
ui_wait_window() { wait_for "[ -n \"\$(ui_window '$1')\" ]" "$2"; }

ui_title() { wl_node "$1" | jq -r '.name // empty'; }
ui_exists() { [ -n "$(wl_node "$1")" ]; }
ui_app_id() { wl_node "$1" | jq -r '.app_id // empty'; }
# How the window reached the compositor: xdg_shell for a native Wayland client.
ui_shell() { wl_node "$1" | jq -r '.shell // empty'; }
ui_pid() { wl_node "$1" | jq -r '.pid // empty'; }

# Gives window $1 the keyboard focus and waits until the compositor reports it.
ui_activate() {
  swaymsg "[con_id=$1] focus" >/dev/null
  wait_for "[ \"\$(wl_node $1 | jq -r .focused)\" = true ]" 5
}

# Keys to the focused window, each as xdotool names them: "ctrl+c", "Down", "space",
# "ctrl+bracketright", "Return".
ui_key() {
  local combo
  for combo in "$@"; do
    local args=() mods=() key=${combo##*+}
    if [ "$key" != "$combo" ]; then
      IFS=+ read -r -a mods <<<"${combo%+*}"
    fi
    local m
    for m in "${mods[@]}"; do args+=(-M "$m"); done
    args+=(-k "$key")
    for m in "${mods[@]}"; do args+=(-m "$m"); done
    wtype "${args[@]}" || return 1
  done
}

# Clients do not place their windows here: the compositor does.
ui_places_windows() { return 1; }

# The top left corner of window $1's content on the screen, "X Y".
ui_origin() {
  wl_node "$1" | jq -r '"\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y)"'
}

# Puts the pointer at ($2, $3) of window $1's content.
ui_pointer() {
  local x y
  read -r x y <<<"$(ui_origin "$1")"
  wl_pointer "move $((x + $2)) $((y + $3)) $wl_screen_w $wl_screen_h"
}

# A click at ($2, $3) of window $1, of button $4 (1 the left one, the default; 3 the right one).
ui_click() {
  ui_pointer "$1" "$2" "$3" && wl_pointer "press ${4:-1}" && wl_pointer "release ${4:-1}"
}

# Button $4 (1 the left one, 3 the right one) pressed at ($2, $3) of window $1, and released.
ui_button_down() { ui_pointer "$1" "$2" "$3" && wl_pointer "press $4"; }
ui_button_up() { wl_pointer "release $1"; }

# A drag with the left button from ($2, $3) to ($4, $5) of window $1, through the middle.
ui_drag() {
  ui_button_down "$1" "$2" "$3" 1 &&
    ui_pointer "$1" $((($2 + $4) / 2)) $((($3 + $5) / 2)) &&
    ui_pointer "$1" "$4" "$5" &&
    ui_button_up 1
}

# The size of window $1's content, "W H".
ui_size() { wl_node "$1" | jq -r '"\(.window_rect.width) \(.window_rect.height)"'; }

# 1 when window $1 is in the compositor's full-screen state, else 0.
ui_fullscreen() { wl_node "$1" | jq -r 'if .fullscreen_mode == 1 then 1 else 0 end'; }

# The screen's size, "W H".
ui_screen_size() {
  swaymsg -t get_outputs -r | jq -r 'first(.[] | select(.active)) | "\(.rect.width) \(.rect.height)"'
}

# A screenshot of what the screen shows over window $1's content (menus over it included), into
# file $2; of the whole screen when $1 is "screen".
ui_shot() {
  if [ "$1" = screen ]; then
    grim "$2"
    return
  fi
  local geometry
  geometry=$(wl_node "$1" | jq -r '"\(.rect.x + .window_rect.x),\(.rect.y + .window_rect.y) \(.window_rect.width)x\(.window_rect.height)"')
  [ -n "$geometry" ] && grim -g "$geometry" "$2"
}

# "r,g,b" at ($2, $3) of window $1's content ("screen" for the whole screen).
ui_pixel() {
  ui_shot "$1" "$work/pixel.png" 2>/dev/null && image_pixel "$work/pixel.png" "$2" "$3"
}

# Waits up to $5 seconds for window $1 to show colour $4 at ($2, $3).
ui_wait_pixel() { wait_for "[ \"\$(ui_pixel $1 $2 $3)\" = '$4' ]" "$5"; }

# The clipboard's content of type $1 into file $2, as another program reads it.
ui_clip_read() { timeout 10 wl-paste --no-newline -t "$1" >"$2"; }

# Another program puts file $2 on the clipboard as type $1 and serves it until replaced.
ui_clip_write() {
  wl-copy --foreground -t "$1" <"$2" >>"$work/wl-copy.out" 2>&1 &
  e2e_track $!
}
