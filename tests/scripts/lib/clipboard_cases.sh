# Large images another program offers on the clipboard, the cases written once for X11 and
# Wayland (against the ui_* functions of lib/x11.sh and lib/wayland.sh):
#   clipboard_case_idle_offer  FILE SIZE  an idle window's memory does not move while another
#                                         program offers FILE: only its types are looked at
#   clipboard_case_first_paste FILE SIZE COLOUR X  the first Ctrl+V after FILE is offered pastes it
# FILE is a SIZE x SIZE PNG.
# Both need $app (the program), $win (its window, activated) and $work. The images are made with
# clipboard_large_png; a sanitiser build makes them smaller (its memory costs several times more).
# Needs lib/common.sh, a display library and $build (the build folder).

clipboard_sanitised() { grep -q '^PICTRA_SANITIZE:[A-Z]*=.' "$build/CMakeCache.txt"; }

# Writes $1, a PNG of $2 x $3 pixels of the colour $4 (r,g,b), by scaling up a small one.
clipboard_large_png() {
  convert -size 16x16 "xc:rgb($4)" -depth 8 -type TrueColor "$work/clipboard-seed.png"
  "$build/src/pictra-tool" scale "$work/clipboard-seed.png" "$1" "$2x$3" >/dev/null \
    || fail "pictra-tool could not make the $2 x $3 PNG"
}

# The types the clipboard offers, one a line, as another program reads them.
clipboard_types() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    timeout 10 wl-paste --list-types
  else
    timeout 10 xclip -selection clipboard -t TARGETS -o
  fi
}

# Another program offers the PNG $1 while $win has the keyboard (Wayland tells only the focused
# program). Text comes first: the same types offered again (an earlier image) would be no change,
# and Paste starts disabled as with any new offer.
clipboard_offer() {
  ui_activate "$win"
  echo "some words" >"$work/clipboard-words.txt"
  ui_clip_write text/plain "$work/clipboard-words.txt"
  wait_for 'clipboard_types | grep -qx text/plain' 20 || fail "the clipboard does not offer the text"
  ui_clip_write image/png "$1"
  wait_for 'clipboard_types | grep -qx image/png' 20 || fail "the clipboard does not offer $1"
  ui_activate "$win"
}

clipboard_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

# The program looks at the offer's types and no more: after a round trip through its application
# thread (File > Open, Ctrl+O, handled there after the clipboard change), its peak memory has not
# grown by half the image's bitmap (a decode costs the whole bitmap at least; the panel, a few
# tens of megabytes under a sanitiser). The open panel is closed again.
clipboard_case_idle_offer() {
  local file=$1 width=$2 height=$2
  local bitmap_kb=$((width * height * 4 / 1024))
  local before
  before=$(clipboard_kb "$app" VmHWM)
  clipboard_offer "$file"
  ui_key ctrl+o
  ui_wait_window Open 30 || fail "Ctrl+O showed no open panel after the offer"
  local after
  after=$(clipboard_kb "$app" VmHWM)
  echo "an idle window while a ${width} x ${height} PNG is offered: peak $((before / 1024)) MB before, $((after / 1024)) MB after"
  [ $((after - before)) -lt $((bitmap_kb / 2)) ] \
    || fail "offering a ${width} x ${height} PNG took the idle program from $((before / 1024)) MB to $((after / 1024)) MB"
  ui_activate "$(ui_window Open)"
  ui_key Escape
  wait_for '[ -z "$(ui_window Open)" ]' 10 || fail "the open panel did not close"
  ui_activate "$win"
}

# One Ctrl+V, pressed as soon as the offer is in place, pastes the whole image at the top left:
# image pixel (5, 5) at window point (X, 26), X being the image's left edge in the window + 5.
clipboard_case_first_paste() {
  local file=$1 width=$2 height=$2 colour=$3 x=$4
  clipboard_offer "$file"
  local start=$SECONDS
  ui_key ctrl+v
  ui_wait_pixel "$win" "$x" 26 "$colour" 60 \
    || fail "the first Ctrl+V did not paste the ${width} x ${height} PNG (the top left shows $(ui_pixel "$win" "$x" 26))"
  echo "the first Ctrl+V of a ${width} x ${height} PNG showed it after about $((SECONDS - start)) s"
}
