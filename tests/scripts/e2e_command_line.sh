#!/usr/bin/env bash
# End to end: the real `pictra`'s command line under Xvfb and openbox. `--help` prints the options
# and ends with 0 (in French under LANGUAGE=fr); `--bogus` (with a file) prints the error line and
# the usage on stderr and ends with 2 at once, opening nothing; names read from standard input
# (`printf 'A\nB\n' | pictra -`, and NUL-separated with -0) open a window each; five files open
# five windows, none of whose title bars another window covers, and two launches of a file each
# neither; F1 opens the key list and Escape closes it; `-f FILE` covers the screen; `--slideshow=1 A B` shows B after A; Qt's own options go
# to Qt. Skips
# (exit 77) without an X server or a tool it needs.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
. "$lib/x11.sh"
x11_start 1024x768
pictra=$(realpath "$pictra")
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
img=$work/img
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$img"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for name in a b c d e; do convert -size 160x120 "xc:rgb(40,90,200)" "$img/$name.png"; done
convert -size 160x120 'xc:rgb(200,40,40)' "$img/two words.png"

run=0
start() { # the program's arguments; standard input from $input, the folder $dir when set: sets $app
  run=$((run + 1))
  E2E_LOGS+=("$work/run$run.out")
  (cd "${dir:-.}" && exec "$pictra" "$@") <"${input:-/dev/null}" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program "$app"
}
# Ends program $app (Ctrl+Q in its window $1) and waits for it.
quit() {
  ui_activate "$1" || true
  ui_key ctrl+q
  wait_for "! kill -0 $app" 15 || fail "pictra did not quit"
}
# The windows of process $1 that are shown.
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }

# --help: the options on standard output, nothing else, and 0; in French under LANGUAGE=fr.
status=0
"$pictra" --help >"$work/help.out" 2>"$work/help.err" || status=$?
[ "$status" = 0 ] || fail "--help ended with $status: $(cat "$work/help.err")"
[ ! -s "$work/help.err" ] || fail "--help wrote to stderr: $(cat "$work/help.err")"
for option in --help --version --fullscreen --slideshow --slideshow=SECONDS --fit "--zoom FACTOR" \
  --stdin " -0 " " -- "; do
  grep -qF -- "$option" "$work/help.out" || fail "--help does not list $option: $(cat "$work/help.out")"
done
LANGUAGE=fr LANG=C.UTF-8 "$pictra" --help >"$work/help.fr" 2>&1 || fail "--help in French failed"
grep -q "^Utilisation : pictra" "$work/help.fr" || fail "--help is not in French: $(head -n3 "$work/help.fr")"
grep -qF -- "--fullscreen" "$work/help.fr" || fail "the French --help lost its options"

# --bogus: the error line, the usage, 2, and no window (the file's window would keep it running).
status=0
timeout 20 "$pictra" --bogus "$img/a.png" >"$work/bogus.out" 2>"$work/bogus.err" || status=$?
[ "$status" = 2 ] || fail "--bogus ended with $status, not 2: $(cat "$work/bogus.err")"
[ "$(head -n1 "$work/bogus.err")" = "pictra: unknown option '--bogus'" ] \
  || fail "--bogus said: $(head -n1 "$work/bogus.err")"
grep -q "^Usage: pictra" "$work/bogus.err" || fail "--bogus printed no usage"
[ ! -s "$work/bogus.out" ] || fail "--bogus wrote to stdout"
status=0
timeout 20 "$pictra" --zoom 99 "$img/a.png" 2>"$work/zoom.err" || status=$?
[ "$status" = 2 ] || fail "--zoom 99 ended with $status, not 2"

# Names from standard input, one a line: a window each, in the order given.
printf '%s\n%s\n' "$img/a.png" "$img/two words.png" >"$work/names"
input=$work/names start -
ui_wait_window "$img/a.png" 20 || fail "no window for the first name read"
ui_wait_window "$img/two words.png" 20 || fail "no window for the second name read"
[ "$(windows_of "$app" | wc -l)" = 2 ] || fail "standard input's two names opened $(windows_of "$app" | wc -l) windows"
quit "$(ui_window "$img/a.png")"
# NUL-separated, and after "--" a name that begins with '-'.
cp "$img/b.png" "$img/-dash.png"
printf '%s\0' "$img/c.png" >"$work/names0"
input=$work/names0 dir=$img start -0 -- -dash.png
ui_wait_window "$img/c.png" 20 || fail "no window for the NUL-separated name"
ui_wait_window "$img/-dash.png" 20 || fail "no window for -dash.png after --"
input=
quit "$(ui_window "$img/c.png")"

# Five files, five windows: no later window covers any part of an earlier one's title bar.
start "$img/a.png" "$img/b.png" "$img/c.png" "$img/d.png" "$img/e.png"
for name in a b c d e; do
  ui_wait_window "$img/$name.png" 20 || fail "no window for $name.png"
done
frames() { # "ID LEFT TOP RIGHT BOTTOM TITLE_BOTTOM" of every window of the processes $@, in the
  # stacking order (bottom first)
  local id
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    [[ " $* " == *" $(ui_pid "$id") "* ]] || continue
    local x y w h extents l r t b
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' | sed 's/.*= //; s/,//g')
    [ -n "$extents" ] || continue # not framed yet
    read -r l r t b <<<"$extents"
    read -r x y <<<"$(ui_origin "$id")"
    read -r w h <<<"$(ui_size "$id")"
    echo "$id $((x - l)) $((y - t)) $((x + w + r)) $((y + h + b)) $y"
  done
}
# Fails unless there are $1 framed windows of the processes $2… and none covers another's title bar.
title_bars_seen() {
  local want=$1
  shift
  wait_for "[ \"\$(frames $*| wc -l)\" = $want ]" 10 || fail "$want framed windows: $(frames "$@")"
  frames "$@" >"$work/frames"
  awk '{ id[NR] = $1; l[NR] = $2; t[NR] = $3; r[NR] = $4; b[NR] = $5; tb[NR] = $6 }
    END {
      for (i = 1; i <= NR; i++)
        for (j = i + 1; j <= NR; j++)
          # window j lies above window i: does its frame reach into i'"'"'s title bar?
          if (l[j] < r[i] && r[j] > l[i] && t[j] < tb[i] && b[j] > t[i]) {
            print "window " id[j] " covers the title bar of " id[i]; bad = 1 }
      exit bad }' "$work/frames" >"$work/covered" || fail "$(cat "$work/covered"); frames: $(tr '\n' ';' <"$work/frames")"
}
title_bars_seen 5 "$app"
quit "$(ui_window "$img/a.png")"

# Two launches, a file each (as a file manager starts them): the second window steps off the first.
start "$img/a.png"
first=$app
ui_wait_window "$img/a.png" 20 || fail "no window for a.png"
start "$img/b.png"
ui_wait_window "$img/b.png" 20 || fail "no window for b.png"
title_bars_seen 2 "$first" "$app"
quit "$(ui_window "$img/b.png")"
app=$first
quit "$(ui_window "$img/a.png")"

# F1: the list of keys and mouse actions in a window of its own; Escape closes it.
start "$img/a.png"
ui_wait_window "$img/a.png" 20 || fail "no window for a.png"
ui_activate "$(ui_window "$img/a.png")" || true
ui_key F1
ui_wait_window "Keys and Mouse" 10 || fail "F1 opened no key list"
ui_activate "$(ui_window "Keys and Mouse")" || true
ui_key Escape
wait_for '[ -z "$(ui_window "Keys and Mouse")" ]' 10 || fail "Escape did not close the key list"
quit "$(ui_window "$img/a.png")"

# -f: the window covers the screen.
start -f "$img/a.png"
ui_wait_window "$img/a.png" 20 || fail "-f: no window"
full=$(ui_window "$img/a.png")
wait_for '[ "$(ui_fullscreen "$full")" = 1 ] && [ "$(ui_size "$full")" = "$(ui_screen_size)" ]' 10 \
  || fail "-f: the window is $(ui_size "$full") (full screen: $(ui_fullscreen "$full")), not the screen's $(ui_screen_size)"
quit "$full"

# --slideshow=1 A B: B follows A in the same window within its second (and some patience).
start --slideshow=1 "$img/a.png" "$img/b.png"
ui_wait_window "$img/a.png" 20 || fail "--slideshow: no window for a.png"
shown=$(ui_window "$img/a.png")
wait_for '[ "$(ui_title "$shown")" = "$img/b.png" ]' 10 || fail "--slideshow=1: the window still shows $(ui_title "$shown")"
quit "$shown"

# Qt's own options go to Qt, not to Pictra's parser (which would refuse them).
start -style Fusion "$img/a.png"
wait_for '[ -n "$(windows_of "$app")" ]' 20 || fail "-style Fusion: no window: $(cat "$work/run$run.out")"
kill -0 "$app" || fail "pictra ended with Qt's option: $(cat "$work/run$run.out")"
quit "$(windows_of "$app" | head -n1)"
echo "e2e: all checks passed"
