#!/usr/bin/env bash
# End to end: the screenshot of the desktop's software centre (AppStream) and the README, made
# from the real `pictra` on the Qt display under Xvfb and openbox. Pictra opens the bundled
# data/samples/plasma.jpg; once its window shows every pixel of the image at 1:1, exactly as
# pictra-tool decodes it, and two screenshots in a row agree, the window's content is written to
# BUILD/screenshots/main-window.png. Copying that file to data/screenshots/main-window.png
# refreshes the release screenshot (the metainfo gives its size). Exits 77 (a skip) when the X
# server or a tool it needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra tool -- "$@"
. "$lib/x11.sh"
need_tools compare
x11_start 1024x768

# Default settings, and no trace in the user's own folders.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
sample=$(cd "$source/data/samples" && pwd)/plasma.jpg
"$tool" convert "$sample" "$work/expected.pam" >"$work/tool.out" 2>&1 \
  || fail "pictra-tool could not decode $sample: $(cat "$work/tool.out")"
read -r width height <<<"$(identify -format '%w %h' "$work/expected.pam")"

E2E_LOGS+=("$work/pictra.out")
"$pictra" "$sample" >"$work/pictra.out" 2>&1 &
e2e_track_program $!
ui_wait_window "$sample" 20 || fail "no window titled $sample"
win=$(ui_window "$sample")
ui_activate "$win" || true
# Screenshots show the pointer; it rests outside the window.
xdotool mousemove 1020 760

# The image lies at 1:1 right below the menu bar, whose height is where the first row of the
# image's top-left pixel starts.
top=
first=$(image_pixel "$work/expected.pam" 0 0)
found_top() {
  ui_shot "$win" "$work/probe.png" || return 1
  local y
  for y in $(seq 0 60); do
    [ "$(image_pixel "$work/probe.png" 0 "$y")" = "$first" ] && { top=$y; return 0; }
  done
  return 1
}
wait_for found_top 20 || fail "the image's top-left pixel ($first) is nowhere in the window's left column"

# Every pixel of the image as decoded, and the window drawn to the end (two shots alike).
shown_whole() {
  ui_shot "$win" "$work/shot.png" || return 1
  convert "$work/shot.png" -crop "${width}x${height}+0+$top" +repage "$work/shown.png"
  [ "$(compare -metric AE "$work/shown.png" "$work/expected.pam" null: 2>&1)" = 0 ] || return 1
  [ -f "$work/last.png" ] && [ "$(compare -metric AE "$work/shot.png" "$work/last.png" null: 2>&1)" = 0 ] \
    && return 0
  cp "$work/shot.png" "$work/last.png"
  return 1
}
wait_for shown_whole 20 || fail "the window never showed the whole image at 1:1 below its menu bar ($(compare -metric AE "$work/shown.png" "$work/expected.pam" null: 2>&1) pixels differ)"
read -r shot_w shot_h <<<"$(identify -format '%w %h' "$work/shot.png")"
[ "$shot_w" -ge "$width" ] && [ "$shot_h" -gt $((height + top)) ] \
  || fail "the screenshot is ${shot_w}x$shot_h for an image of ${width}x$height"

mkdir -p "$build/screenshots"
cp "$work/shot.png" "$build/screenshots/main-window.png"
echo "screenshot: $build/screenshots/main-window.png (${shot_w}x$shot_h)"
release=$source/data/screenshots/main-window.png
if [ -f "$release" ] && [ "$(identify -format '%w %h' "$release")" != "$shot_w $shot_h" ]; then
  echo "note: the release screenshot $release is $(identify -format '%wx%h' "$release"); copy the new one over it and give its size in the metainfo"
fi
echo "e2e screenshot: all checks passed"
