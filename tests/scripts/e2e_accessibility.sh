#!/usr/bin/env bash
# End to end: the real `pictra` as a screen reader reads it (AT-SPI through pyatspi, lib/atspi.py)
# under Xvfb and openbox, with a session bus and an accessibility bus of the script's own
# (lib/atspi.sh). With no screen reader asking, the program does not join the accessibility bus,
# by its first frame or after. With one asking: the application is "Pictra", its window a frame
# named by the file's path, the image view an image named by the file's name and size (described
# by its path and format) that has the keyboard focus, the status text a label, the scroll bars
# named; the next image (Space) renames the image, and the screen reader is told. The print
# options dialog starts at its first control and Tab reaches every control (radio buttons, text
# fields, the button), each named; the close prompt's buttons take the focus in turn. Skips
# (exit 77) without an X server, D-Bus, the AT-SPI core or pyatspi.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
. "$lib/atspi.sh"
x11_start 1024x768
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
img=$work/img
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$img"
convert -size 120x90 'xc:rgb(200,40,40)' "$img/a.png"
convert -size 90x120 'xc:rgb(40,40,200)' "$img/b.png"

run=0
start() { # files…: sets $app
  run=$((run + 1))
  : >"$work/frame$run.log"
  E2E_LOGS+=("$work/run$run.out")
  PICTRA_FRAME_LOG=$work/frame$run.log "$pictra" "$@" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program "$app"
}
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}
registered() { atspi apps | awk -F'\t' -v pid="$1" '$2 == pid { found = 1 } END { exit !found }'; }
# The objects of the tree with role $1 ("ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>STATES" a line).
objects() { atspi tree "$app" | awk -F'\t' -v role="$1" '$2 == role { print $2 "\t" $3 "\t" $4 "\t" $5 }'; }
focused() { atspi focused "$app" 2>/dev/null || true; }

# --- No screen reader: the program stays off the accessibility bus -------------------------
atspi_start false
start "$img/a.png"
wait_line "$work/frame$run.log" '^first-frame ' 20 || fail "no first frame"
ui_wait_window "$img/a.png" 10 || fail "no window for a.png"
# The window answers (a round trip through its menus' shortcut owner), then the registry is asked.
xdotool getwindowname "$(ui_window "$img/a.png")" >/dev/null
! registered "$app" || fail "without a screen reader the program joined the accessibility bus"
[ "$(atspi_status ScreenReaderEnabled)" = false ] || fail "the program asked for accessibility itself"
stop

# --- A screen reader asks -------------------------------------------------------------------
atspi_set IsEnabled true
atspi_set ScreenReaderEnabled true
start "$img/a.png"
ui_wait_window "$img/a.png" 20 || fail "no window for a.png (screen reader)"
wait_for "registered $app" 10 || fail "the program is not on the accessibility bus"
[ "$(atspi apps | awk -F'\t' -v pid="$app" '$2 == pid { print $1 }')" = Pictra ] \
  || fail "the application is not named Pictra: $(atspi apps | tr '\t\n' ': ')"
wait_for '[ -n "$(objects image)" ]' 10 || fail "no image in the tree: $(atspi tree "$app" | head -20)"
[ "$(objects frame | cut -f2)" = "$img/a.png" ] || fail "the window is \"$(objects frame | cut -f2)\""
IFS=$'\t' read -r _ name description states <<<"$(objects image)"
[ "$name" = "a.png, 120 × 90" ] || fail "the image is named \"$name\""
case "$description" in "$img/a.png, "*) ;; *) fail "the image is described as \"$description\"" ;; esac
case ",$states," in *,focused,*) ;; *) fail "the image has not the keyboard focus ($states)" ;; esac
# The status text, which the window shows beside the scroll bar: the format's name.
format=${description##*, }
[ "$(objects label | cut -f2)" = "$format" ] || fail "the status text reads \"$(objects label | cut -f2)\", not \"$format\""
[ "$(objects "scroll bar" | cut -f2 | sort | tr '\n' '|')" = "Horizontal scroll bar|Vertical scroll bar|" ] \
  || fail "the scroll bars are named \"$(objects "scroll bar" | cut -f2 | tr '\n' '|')\""

# The next image: a new name, and the screen reader hears of it.
E2E_LOGS+=("$work/events.log")
atspi events "$app" >"$work/events.log" 2>&1 &
e2e_track $!
wait_line "$work/events.log" '^listening' 10 || fail "the event listener did not start"
ui_activate "$(ui_window "$img/a.png")" || fail "the window did not take the focus"
ui_key space
ui_wait_window "$img/b.png" 10 || fail "Space did not show b.png"
wait_for '[ "$(objects image | cut -f2)" = "b.png, 90 × 120" ]' 10 \
  || fail "the image is named \"$(objects image | cut -f2)\" after Space"
wait_line "$work/events.log" "^object:property-change:accessible-name	image	b.png, 90 × 120\$" 10 \
  || fail "no name change reached the screen reader: $(tail -5 "$work/events.log" | tr '\n' ' ')"

# The print options dialog (after the page setup, accepted as it is): every control named, the
# first focused, Tab through all of them.
atspi do "$app" "menu item" "Print…" || fail "no File > Print… item to press"
wait_for '[ -n "$(ui_window "Page Setup")" ] || [ -n "$(ui_window "Print Options")" ]' 10 \
  || fail "File > Print… showed no dialog"
[ -n "$(ui_window "Page Setup")" ] && { ui_activate "$(ui_window "Page Setup")" || true; ui_key Return; }
ui_wait_window "Print Options" 10 || fail "no print options dialog"
ui_activate "$(ui_window "Print Options")" || fail "the print options dialog did not take the focus"
atspi tree "$app" | awk -F'\t' '
  $2 == "dialog" { inside = ($3 == "Print Options"); depth = $1; next }
  inside && $1 <= depth { inside = 0 }
  inside && ($2 == "radio button" || $2 == "text" || $2 == "push button") { print $2 "\t" $3 }' \
  >"$work/controls"
[ "$(wc -l <"$work/controls")" -ge 7 ] || fail "the dialog lists these controls: $(tr '\t\n' ': ' <"$work/controls")"
awk -F'\t' '$2 == "" { exit 1 }' "$work/controls" || fail "a control has no name: $(tr '\t\n' ': ' <"$work/controls")"
wait_for '[ "$(focused)" = "$(head -n1 "$work/controls")" ]' 10 \
  || fail "the dialog starts at \"$(focused)\", not at its first control"
: >"$work/visited"
count=$(wc -l <"$work/controls")
for _ in $(seq "$count"); do
  before=$(focused)
  echo "$before" >>"$work/visited"
  ui_key Tab
  wait_for '[ "$(focused)" != "$before" ]' 5 || fail "Tab did not move the focus from \"$before\""
done
[ "$(focused)" = "$(head -n1 "$work/controls")" ] || fail "Tab does not come back to the first control"
sort "$work/controls" | diff - <(sort "$work/visited") >"$work/out" \
  || fail "Tab does not reach every control (< listed, > focused): $(cat "$work/out")"
stop

# --- The close prompt: its buttons take the focus in turn ----------------------------------
start "$img/a.png"
ui_wait_window "$img/a.png" 20 || fail "no window for a.png (close prompt)"
win=$(ui_window "$img/a.png")
wait_for "registered $app" 10 || fail "the program is not on the accessibility bus (close prompt)"
ui_activate "$win" || fail "the window did not take the focus (close prompt)"
# Select all, clear it (Escape does): the image is edited; closing asks.
ui_key ctrl+a
ui_key Escape
ui_key ctrl+w
ui_wait_window "Close document" 10 || fail "closing an edited image did not ask"
ui_activate "$(ui_window "Close document")" || true
wait_for '[ "$(focused)" = "$(printf "push button\tClose")" ]' 10 \
  || fail "the prompt starts at \"$(focused)\", not at its default button Close"
ui_key Tab
wait_for '[ "$(focused)" = "$(printf "push button\tCancel")" ]' 5 \
  || fail "Tab went to \"$(focused)\", not to Cancel"
stop
echo "e2e: all checks passed"
