#!/usr/bin/env bash
# End to end: the real `pictra`'s Save As dialog under Xvfb and openbox, read as a screen reader
# reads it (lib/atspi.sh). File > Save As… > JPEG image on a PNG opens the dialog in the shown
# file's folder with the file's name and the JPEG extension ("plasma.jpg"), listing JPEG files
# (the filter "JPEG image (*.jpg *.jpeg *.jpe)"); `out1` typed there writes out1.jpg, a JPEG file,
# and nothing named out1; `out1` typed again asks first whether to replace out1.jpg. Skips (exit
# 77) without an X server, D-Bus, the AT-SPI core or pyatspi.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra tool -- "$@"
. "$lib/x11.sh"
. "$lib/atspi.sh"
x11_start 1024x768
atspi_start true
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
folder=$work/photos
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$folder"
convert -size 120x90 'xc:rgb(200,40,40)' "$folder/plasma.png"

E2E_LOGS+=("$work/pictra.out")
# Started from another folder: the dialog must not start where the program did.
pictra=$(realpath "$pictra")
(cd "$work" && exec "$pictra" "$folder/plasma.png") >"$work/pictra.out" 2>&1 &
app=$!
e2e_track_program "$app"
ui_wait_window "$folder/plasma.png" 20 || fail "no window for plasma.png"
wait_for 'atspi apps | grep -q "	$app\$"' 10 || fail "pictra is not on the accessibility bus"

# The dialog's parts, as "ROLE<TAB>NAME" lines in order.
dialog_parts() {
  atspi tree "$app" | awk -F'\t' '
    $2 == "dialog" && $3 == "Save" { inside = 1; depth = $1; next }
    inside && $1 <= depth { inside = 0 }
    inside { print $2 "\t" $3 }'
}
save_as_jpeg() {
  atspi do "$app" "menu item" "JPEG image" || fail "no File > Save As… > JPEG image item"
  ui_wait_window Save 10 || fail "File > Save As… > JPEG image showed no dialog"
  wait_for 'dialog_parts | grep -q "^text	File name:"' 10 || fail "the dialog has no name field"
}
type_name() {
  ui_activate "$(ui_window Save)" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  ui_key Return
}

save_as_jpeg
dialog_parts >"$work/parts"
looking=$(awk -F'\t' '$1 == "combo box" && !found { print $2; found = 1 }' "$work/parts")
[ "$looking" = "$folder" ] || fail "the dialog starts in \"$looking\", not in the file's folder $folder"
name=$(atspi text "$app" text "File name:")
[ "$name" = plasma.jpg ] || fail "the dialog suggests \"$name\", not plasma.jpg"
filter=$(awk -F'\t' '$1 == "combo box" { last = $2 } END { print last }' "$work/parts")
[ "$filter" = "JPEG image (*.jpg *.jpeg *.jpe)" ] || fail "the dialog lists \"$filter\""

type_name out1
wait_for '[ -s "$folder/out1.jpg" ] && [ -z "$(ui_window Save)" ]' 10 || fail "out1 did not write out1.jpg"
[ ! -e "$folder/out1" ] || fail "out1 was written without its extension"
"$tool" identify "$folder/out1.jpg" | grep -qi jpeg || fail "out1.jpg is no JPEG: $("$tool" identify "$folder/out1.jpg")"

# The same name again: the dialog asks about out1.jpg before anything is written.
before=$(stat -c %Y.%s "$folder/out1.jpg")
save_as_jpeg
type_name out1
wait_for '[ "$(xdotool search --onlyvisible --name "^Save\$" 2>/dev/null | wc -l)" -ge 2 ]' 10 \
  || fail "saving out1 again did not ask to replace out1.jpg"
question=$(atspi tree "$app" | awk -F'\t' '$2 == "label" && $3 ~ /out1\.jpg/ && !found { print $3; found = 1 }')
[ -n "$question" ] || fail "the question does not name out1.jpg: $(atspi tree "$app" | awk -F'\t' '$2 == "label" { print $3 }' | tr '\n' '|')"
[ "$(stat -c %Y.%s "$folder/out1.jpg")" = "$before" ] || fail "out1.jpg changed before the answer"
xdotool key --clearmodifiers alt+y
wait_for '[ -z "$(ui_window Save)" ]' 10 || fail "the dialog stayed open after Yes"
[ ! -e "$folder/out1" ] || fail "out1 was written without its extension"
echo "e2e: all checks passed"
