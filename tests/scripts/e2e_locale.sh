#!/usr/bin/env bash
# End to end: the language the environment chooses, on the kit demo under Xvfb and openbox. Its
# save panel (File > Save…, Ctrl+S) is the kit's own dialog: its title is the kit's text from the
# catalogues the build compiled, its buttons are Qt's own from Qt's installed translations.
# German with LANGUAGE=de and
# LANG=de_DE.UTF-8, French with LANGUAGE=fr, and the English source texts in the C locale, also
# when LANGUAGE asks for German (the C locale ignores it). The dialog's name is then confirmed
# and arrives with the type's extension. Skips (exit 77) without an X server, a tool or Qt's
# translations (qt6-translations-l10n).
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init demo -- "$@"
. "$lib/x11.sh"
[ -f /usr/share/qt6/translations/qtbase_de.qm ] || skip "Qt's translations are not installed"
x11_start 1024x768
folder=$work/pictures
mkdir -p "$folder"

log=$work/demo.log
run=0
# Runs the demo with the environment given as arguments ("NAME=VALUE"…, or none for the C
# locale), opens its save panel and checks the panel's title and buttons: $title, $buttons.
check_panel() {
  local title=$1 buttons=$2
  shift 2
  run=$((run + 1))
  : >"$log"
  E2E_LOGS+=("$log" "$work/demo$run.out")
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" PICTRA_DEMO_LOG="$log" \
    PICTRA_DEMO_FOLDER="$folder" "$demo" >"$work/demo$run.out" 2>&1 &
  local pid=$!
  e2e_track_program $pid
  wait_line "$log" '^ready' 15 || fail "the demo did not start ($*)"
  ui_wait_window "Kit Demo" 10 || fail "no window titled Kit Demo ($*)"
  local win
  win=$(ui_window "Kit Demo")
  local shown=0
  for _ in 1 2 3; do
    ui_activate "$win" || true
    ui_key ctrl+s
    if wait_line "$log" '^dialog-buttons ' 5; then
      shown=1
      break
    fi
  done
  [ $shown = 1 ] || fail "Ctrl+S showed no save panel ($*)"
  grep -qx "dialog-shown $title" "$log" \
    || fail "the save panel is titled \"$(sed -n 's/^dialog-shown //p' "$log")\", not \"$title\" ($*)"
  grep -qx "dialog-buttons $buttons" "$log" \
    || fail "the save panel's buttons are \"$(sed -n 's/^dialog-buttons //p' "$log")\", not \"$buttons\" ($*)"
  # Confirmed as it is offered: demo.png; a name typed without an extension gets the type's.
  local dialog
  dialog=$(ui_window "$title")
  [ -n "$dialog" ] || fail "no window titled $title ($*)"
  ui_activate "$dialog" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "out$run"
  ui_key Return
  wait_line "$log" "^saved out$run.png\$" 10 \
    || fail "the panel did not confirm out$run as out$run.png: $(grep '^saved' "$log" || echo nothing) ($*)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

check_panel "Speichern" "S&peichern|Abbrechen" LANGUAGE=de LANG=de_DE.UTF-8
check_panel "Enregistrer" "&Enregistrer|Annuler" LANGUAGE=fr LANG=fr_FR.UTF-8
check_panel "Save" "&Save|Cancel" LANGUAGE=de LC_ALL=C
check_panel "Save" "&Save|Cancel"
echo "e2e: all checks passed"
