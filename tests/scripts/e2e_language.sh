#!/usr/bin/env bash
# End to end: the real `pictra` in German under Xvfb and openbox, read as a screen reader reads it
# (lib/atspi.sh). Under LANGUAGE=de the menu bar's titles are "Datei", "Bearbeiten", "Blättern",
# "Bild" and "Ansicht" and a file that is no image gets the load-failure alert in German with Qt's
# German button; under LANG=de_DE.UTF-8 the same where the system has that locale; in the C locale
# the titles are the English ones whatever LANGUAGE says. Skips (exit 77) without an X server,
# D-Bus, the AT-SPI core or pyatspi.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
. "$lib/atspi.sh"
x11_start 1024x768
atspi_start true
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/img"
convert -size 120x90 'xc:rgb(40,90,200)' "$work/img/a.png"
printf 'not an image\n' >"$work/img/notes.png"

run=0
start() { # environment assignments, then the program's arguments: sets $app
  run=$((run + 1))
  E2E_LOGS+=("$work/run$run.out")
  env "$@" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program "$app"
  wait_for 'atspi apps | grep -q "	$app\$"' 15 || fail "pictra ($*) is not on the accessibility bus"
}
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}
# The names of the first menu bar's menus, space-separated, in order.
menu_titles() {
  atspi tree "$app" | awk -F'\t' '
    $2 == "menu bar" && !done { bar = $1; next }
    bar != "" && $1 <= bar { bar = ""; done = 1 }
    bar != "" && $1 == bar + 1 && $2 == "menu item" { printf "%s%s", sep, $3; sep = " " }
    END { print "" }'
}
german="Datei Bearbeiten Blättern Bild Ansicht"
# Whether an object of role $1 is named $2 (a pattern) in the tree (read whole: no reader that
# stops early under pipefail).
tree_has() {
  atspi tree "$app" >"$work/tree" 2>/dev/null || return 1
  awk -F'\t' -v role="$1" -v name="$2" '$2 == role && $3 ~ name { found = 1 } END { exit !found }' "$work/tree"
}

# LANGUAGE=de (the locale itself C.UTF-8): the menus, then the alert of the file that is no image.
start LANGUAGE=de LANG=C.UTF-8 "$pictra" "$work/img/a.png" "$work/img/notes.png"
ui_wait_window "$work/img/a.png" 20 || fail "no window for a.png"
wait_for '[ "$(menu_titles)" = "$german" ]' 10 || fail "the menus under LANGUAGE=de are \"$(menu_titles)\""
wait_for 'tree_has label "^Das Bild konnte nicht geladen werden!"' 20 \
  || fail "no German load-failure alert: $(awk -F'\t' '$2 == "label" { print $3 }' "$work/tree" | tr '\n' '|')"
tree_has "push button" "^OK$" \
  || fail "the alert's button is not OK: $(awk -F'\t' '$2 == "push button" { print $3 }' "$work/tree" | tr '\n' '|')"
stop

# LANG=de_DE.UTF-8 alone chooses German where the system has the locale.
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  start LANG=de_DE.UTF-8 "$pictra" "$work/img/a.png"
  ui_wait_window "$work/img/a.png" 20 || fail "no window for a.png under LANG=de_DE.UTF-8"
  wait_for '[ "$(menu_titles)" = "$german" ]' 10 || fail "the menus under LANG=de_DE.UTF-8 are \"$(menu_titles)\""
  stop
fi

# The C locale keeps the English texts, LANGUAGE or not.
start LC_ALL=C LANGUAGE=de "$pictra" "$work/img/a.png"
ui_wait_window "$work/img/a.png" 20 || fail "no window for a.png in the C locale"
wait_for '[ "$(menu_titles)" = "File Edit Browse Image View" ]' 10 || fail "the menus in the C locale are \"$(menu_titles)\""
stop
echo "e2e: all checks passed"
