#!/usr/bin/env bash
# End to end: how an X11 desktop knows the real `pictra`, under Xvfb and openbox. Its windows
# carry WM_CLASS "org.pictra.Pictra" for instance and class (the desktop entry's id, its
# StartupWMClass); every window, a document window and the load-failure alert alike, carries the
# application icon in _NET_WM_ICON: the installed hicolor icon when the desktop has it (a 48 px
# one of another colour put in its place shows), else the icon built into the program (pixel for
# pixel the rendered PNG); and a start-up id given in DESKTOP_STARTUP_ID is answered with the
# "remove" message once the first window shows (read by lib/startup_listen.py). Skips (exit 77)
# without an X server, a tool or python3.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
id=org.pictra.Pictra
. "$lib/x11.sh"
need_tools python3
x11_start 1024x768
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/img" "$work/nowhere"
convert -size 120x90 'xc:rgb(200,40,40)' "$work/img/a.png"
convert -size 90x120 'xc:rgb(40,40,200)' "$work/img/b.png"
printf 'not an image\n' >"$work/img/notes.png"

run=0
start() { # XDG_DATA_DIRS, then the program's arguments: sets $app
  local dirs=$1
  shift
  run=$((run + 1))
  E2E_LOGS+=("$work/run$run.out")
  XDG_DATA_DIRS=$dirs "$pictra" "$@" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program "$app"
}
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

# The icon of window $1 of size $2 in _NET_WM_ICON, one 0xAARRGGBB word a pixel, row after row.
icon_words() {
  xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null |
    sed 's/^[^=]*= *//; s/, */\n/g' |
    awk -v want="$2" '
      state == 0 { w = $1; state = 1; next }
      state == 1 { h = $1; n = w * h; state = 2; next }
      state == 2 { if (w == want) printf "%08x\n", $1; if (--n == 0) state = 0 }'
}
# The sizes window $1 carries, "16 22 …".
icon_sizes() {
  xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null |
    sed 's/^[^=]*= *//; s/, */\n/g' |
    awk 'state == 0 { w = $1; state = 1; next } state == 1 { n = w * $1; sizes = sizes " " w; state = 2; next }
         state == 2 { if (--n == 0) state = 0 } END { print substr(sizes, 2) }'
}
# The pixels of a PNG in the same form (straight alpha, as _NET_WM_ICON holds them).
png_words() {
  convert "$1" -depth 8 txt:- | awk 'NR > 1 {
    match($0, /#[0-9A-Fa-f]+/); hex = substr($0, RSTART + 1, RLENGTH - 1);
    if (length(hex) == 6) hex = hex "FF";
    printf "%s%s\n", tolower(substr(hex, 7, 2)), tolower(substr(hex, 1, 6)) }'
}
has_icon() { [ -n "$(icon_sizes "$1")" ]; }
# Whether the pixel lists $1 and $2 show one picture: the same alpha everywhere and the same
# colour where opaque (Qt keeps pixmaps premultiplied, which rounds the colour of the others).
same_picture() {
  [ "$(wc -l <"$1")" = "$(wc -l <"$2")" ] && paste -d ' ' "$1" "$2" | awk '
    { if (substr($1, 1, 2) != substr($2, 1, 2)) bad++
      else if (substr($1, 1, 2) == "ff" && $1 != $2) bad++ }
    END { exit bad > 0 }'
}

# --- WM_CLASS, and the icon the program carries --------------------------------------------
# A desktop without the icon installed: the program's own, in the sizes panels use.
start "$work/nowhere" "$work/img/a.png" "$work/img/b.png"
ui_wait_window "$work/img/a.png" 20 || fail "no window for a.png"
ui_wait_window "$work/img/b.png" 10 || fail "no window for b.png"
a=$(ui_window "$work/img/a.png")
b=$(ui_window "$work/img/b.png")
class=$(xprop -id "$a" WM_CLASS | sed 's/^[^=]*= *//')
[ "$class" = "\"$id\", \"$id\"" ] || fail "WM_CLASS is $class, not \"$id\", \"$id\""
wait_for "has_icon $a && has_icon $b" 10 || fail "the windows carry no icon"
sizes=$(icon_sizes "$a")
[ "$sizes" = "16 22 24 32 48 64 128" ] || fail "the icon's sizes are \"$sizes\""
icon_words "$a" 48 >"$work/shown48"
png_words "$build/data/icons/48x48/$id.png" >"$work/built48"
[ "$(wc -l <"$work/shown48")" = 2304 ] || fail "the 48 px icon has $(wc -l <"$work/shown48") pixels"
same_picture "$work/shown48" "$work/built48" || fail "the window's 48 px icon is not the program's own"
icon_words "$b" 48 >"$work/second48"
same_picture "$work/second48" "$work/built48" || fail "the second window's icon is not the program's"
stop

# --- The installed icon wins over the program's own --------------------------------------
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
  || fail "cmake --install: $(tail -5 "$work/install.log")"
installed=$work/prefix/share/icons/hicolor/48x48/apps/$id.png
[ -f "$installed" ] || fail "no installed $installed"
convert -size 48x48 'xc:rgb(0,200,0)' "$installed"
# The hicolor theme's index as the desktop has it (the icon theme's package installs it).
[ -f /usr/share/icons/hicolor/index.theme ] || skip "no hicolor icon theme index on this system"
start "$work/prefix/share:/usr/share" "$work/img/a.png"
ui_wait_window "$work/img/a.png" 20 || fail "no window for a.png (installed)"
a=$(ui_window "$work/img/a.png")
wait_for "has_icon $a" 10 || fail "the window carries no icon (installed)"
# The theme's icon may replace the one set first: waited for, not read once.
wait_for '[ "$(icon_words "$a" 48 | sort -u)" = ff00c800 ]' 10 \
  || fail "the 48 px icon is not the installed one: $(icon_words "$a" 48 | sort | uniq -c | sort -rn | head -3 | tr '\n' ' ')"
stop

# --- The load-failure alert carries it too -----------------------------------------------
start "$work/nowhere" "$work/img/notes.png"
ui_wait_window Pictra 20 || fail "no load-failure alert"
alert=$(ui_window Pictra)
wait_for "has_icon $alert" 10 || fail "the alert carries no icon"
icon_words "$alert" 48 >"$work/alert48"
same_picture "$work/alert48" "$work/built48" || fail "the alert's icon is not the program's"
stop

# --- The start-up notification --------------------------------------------------------------
E2E_LOGS+=("$work/startup.log")
python3 "$lib/startup_listen.py" >"$work/startup.log" 2>&1 &
e2e_track $!
wait_line "$work/startup.log" '^listening' 10 || fail "the start-up listener did not start"
startup_id="pictra-e2e-$$_TIME0"
DESKTOP_STARTUP_ID=$startup_id start "$work/nowhere" "$work/img/a.png"
ui_wait_window "$work/img/a.png" 20 || fail "no window for a.png (start-up)"
wait_line "$work/startup.log" "^remove: ID=$startup_id\$" 10 \
  || fail "the start-up id was not removed: $(tail -3 "$work/startup.log" | tr '\n' ' ')"
stop
echo "e2e: all checks passed"
