#!/usr/bin/env bash
# End to end: Save As and the recent documents of the real `pictra` on the Qt display under Xvfb
# and openbox, driven with xdotool. File > Save As… > PNG image and JPEG image through the
# platform's save dialog, the names typed; the files opened again by Pictra and compared with the
# original's pixels (PNG exactly, JPEG within its loss); saved over a file with a hard link and
# attributes, the link sees the new image and the attributes stay (the orientation goes); then,
# after opening three files, the File > Open submenu lists them newest first with an icon in front
# of each, choosing the last opens that file in a window of its own, and the recent documents
# record keeps what another program wrote there. Exits 77 (a skip) when the X server or a tool it
# needs is missing.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra tool -- "$@"
. "$lib/x11.sh"
need_tools compare
x11_start 1024x768

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/img"
img=$work/img
# a.png: 200 x 160 in four quadrants, red | blue over green | yellow; b.png, c.png plain.
convert -size 200x160 'xc:rgb(255,0,0)' \
  -fill 'rgb(0,0,255)' -draw 'rectangle 100,0 199,79' \
  -fill 'rgb(0,255,0)' -draw 'rectangle 0,80 99,159' \
  -fill 'rgb(255,255,0)' -draw 'rectangle 100,80 199,159' "$img/a.png"
convert -size 120x90 'xc:rgb(0,128,128)' "$img/b.png"
convert -size 90x120 'xc:rgb(128,0,128)' "$img/c.png"

run=0
start() { # files...: starts pictra, sets $app
  run=$((run + 1))
  "$pictra" "$@" >"$work/run$run.out" 2>&1 &
  app=$!
  e2e_track_program "$app"
  E2E_LOGS+=("$work/run$run.out")
}
window() { # exact title: prints the window id
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}
windows() { # exact title: how many visible windows have it
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l
}
wait_window() { # title, seconds
  wait_for "[ -n \"\$(window '$1')\" ]" "$2"
}
activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}
pixel() { # window, x, y: "r,g,b"
  import -window "$1" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
wait_pixel() { # window, x, y, colour, seconds
  wait_for "[ \"\$(pixel $1 $2 $3)\" = '$4' ]" "$5"
}
quit() {
  xdotool key --clearmodifiers ctrl+q 2>/dev/null || true
  wait_for "! kill -0 $app" 10 || fail "Ctrl+Q did not quit"
}
# Menus are waited for on the screen: a screenshot of it is taken before a key or click, and the
# menu is there once the screen differs from it (a menu opened, or its highlight moved).
screen_shot() { import -window root "$1" 2>/dev/null; }
screen_differs() { # screenshot
  screen_shot "$work/screen-now.png" || return 1
  [ "$(compare -metric AE "$1" "$work/screen-now.png" null: 2>&1 || true)" != 0 ]
}
# Waits up to $1 seconds until two screenshots in a row are the same (a menu has drawn itself);
# the first is $work/screen-still.png.
screen_still() {
  wait_for "screen_shot '$work/screen-still.png' && ! screen_differs '$work/screen-still.png'" "$1"
}
# Runs the xdotool arguments $2... and waits up to $1 seconds for the screen to change.
act_and_wait() {
  local seconds=$1
  shift
  screen_shot "$work/screen-before.png" || return 1
  xdotool "$@"
  wait_for "screen_differs '$work/screen-before.png'" "$seconds"
}

# File > Save As… > the format $2 places below the first (keys Down), in window $1: the save
# dialog. The File menu is opened with the mouse; Down takes "Open", then "Save As…", whose
# submenu Right opens on its first format.
save_as() {
  local id=$1 downs=$2
  for _ in 1 2 3; do
    activate "$id"
    if act_and_wait 5 mousemove --window "$id" 14 10 click 1 &&
       act_and_wait 5 key --clearmodifiers Down Down Right; then
      for _ in $(seq "$downs"); do xdotool key --clearmodifiers Down; done
      xdotool key --clearmodifiers Return
      wait_window Save 5 && return 0
    fi
    xdotool key --clearmodifiers Escape Escape Escape
  done
  return 1
}
# Types the path $1 into the open save dialog and confirms it.
type_name() {
  local dialog
  dialog=$(window Save)
  [ -n "$dialog" ] || return 1
  activate "$dialog"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key --clearmodifiers Return
}
# The pixels of an image file as Pictra decodes them (raw RGBA).
pixels() { "$tool" convert "$1" "$2" >/dev/null; }

# --- Save As PNG and JPEG ------------------------------------------------------------------
start "$img/a.png"
wait_window "$img/a.png" 20 || fail "no window titled $img/a.png"
a=$(window "$img/a.png")
activate "$a"
R=255,0,0 B=0,0,255 G=0,255,0 Y=255,255,0
# The image starts right of the left margin and frame (the window is wider than the image and
# its margin) and right below the menu bar.
l=17
wait_pixel "$a" $l 21 $R 10 || fail "a.png is not shown (the first pixel is $(pixel "$a" $l 21))"

save_as "$a" 0 || fail "File > Save As… > PNG image showed no save dialog"
type_name "$img/saved.png" || fail "no save dialog to type into"
wait_for '[ -s "$img/saved.png" ] && [ -z "$(window Save)" ]' 10 || fail "saved.png was not written"
pixels "$img/a.png" "$work/a.pam"
pixels "$img/saved.png" "$work/saved-png.pam"
cmp -s "$work/a.pam" "$work/saved-png.pam" || fail "saved.png does not hold a.png's pixels"

save_as "$a" 1 || fail "File > Save As… > JPEG image showed no save dialog"
type_name "$img/saved.jpg" || fail "no save dialog to type into"
wait_for '[ -s "$img/saved.jpg" ] && [ -z "$(window Save)" ]' 10 || fail "saved.jpg was not written"
[ "$("$tool" identify "$img/saved.jpg" | grep -ci jpeg)" -ge 1 ] || fail "saved.jpg is no JPEG: $("$tool" identify "$img/saved.jpg")"
pixels "$img/saved.jpg" "$work/saved-jpg.pam"
psnr=$(compare -metric PSNR "$work/a.pam" "$work/saved-jpg.pam" null: 2>&1 || true)
awk -v p="${psnr%% *}" 'BEGIN { exit !(p == "inf" || p + 0 >= 30) }' \
  || fail "saved.jpg is too far from a.png (PSNR $psnr)"

# Over an existing file with another hard link and attributes: after the dialog's question, the
# file keeps its inode (the link sees the new image) and its attributes, but not the orientation
# it had (the saved pixels are the ones shown).
cp "$img/b.png" "$img/old.png"
ln "$img/old.png" "$img/twin.png"
inode=$(stat -c %i "$img/old.png")
attrs=1
setfattr -n user.xdg.comment -v kept "$img/old.png" 2>/dev/null || attrs=0
[ $attrs = 0 ] || setfattr -n user.Pictra:orientation -v 0sAQAAAA== "$img/old.png"
save_as "$a" 0 || fail "File > Save As… > PNG image showed no save dialog" "File > Save As… > PNG image showed no save dialog"
type_name "$img/old.png" || fail "no save dialog to type into"
# The dialog asks whether to replace the file, in a second window of its title: Yes.
wait_for '[ "$(xdotool search --onlyvisible --name "^Save\$" 2>/dev/null | wc -l)" -ge 2 ]' 10 \
  || fail "the save dialog did not ask to replace old.png"
xdotool key --clearmodifiers alt+y
wait_for '[ -z "$(window Save)" ]' 10 || fail "the save dialog stayed open"
wait_for 'pixels "$img/twin.png" "$work/twin.pam" && cmp -s "$work/a.pam" "$work/twin.pam"' 10 \
  || fail "twin.png, a link to old.png, does not show the saved image"
[ "$(stat -c %i "$img/old.png")" = "$inode" ] || fail "old.png is another file now"
if [ $attrs = 1 ]; then
  [ "$(getfattr --absolute-names --only-values -n user.xdg.comment "$img/twin.png")" = kept ] \
    || fail "old.png lost its user.xdg.comment"
  ! getfattr --absolute-names -n user.Pictra:orientation "$img/twin.png" >/dev/null 2>&1 \
    || fail "old.png still says to turn the saved pixels"
fi
quit

# Opened again by Pictra: the quadrants on their exact pixels (PNG), near them (JPEG).
start "$img/saved.png" "$img/saved.jpg"
wait_window "$img/saved.png" 20 || fail "saved.png did not open"
wait_window "$img/saved.jpg" 10 || fail "saved.jpg did not open"
s=$(window "$img/saved.png")
activate "$s"
wait_pixel "$s" $l 21 $R 10 || fail "saved.png shows $(pixel "$s" $l 21) at its first pixel"
for check in "99 21 $R" "100 21 $B" "199 21 $B" "0 101 $G" "99 180 $G" "100 180 $Y" "199 180 $Y"; do
  set -- $check
  [ "$(pixel "$s" $((l + $1)) "$2")" = "$3" ] || fail "saved.png at ($1, $2) shows $(pixel "$s" $((l + $1)) "$2"), not $3"
done
j=$(window "$img/saved.jpg")
activate "$j"
near() { # "r,g,b" "r,g,b": within 24 a channel
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -24 || d > 24) exit 1 } }'
}
wait_for "near \"\$(pixel $j 50 60)\" $R" 10 || fail "saved.jpg shows $(pixel "$j" 50 60), not red"
for check in "150 60 $B" "50 140 $G" "150 140 $Y"; do
  set -- $check
  near "$(pixel "$j" "$1" "$2")" "$3" || fail "saved.jpg at ($1, $2) shows $(pixel "$j" "$1" "$2"), not near $3"
done
quit

# --- The recent documents: three files opened, listed newest first with icons ---------------
# A record of their own, without the files saved above, that another program left with a
# namespace prefix no element name may carry ("}") bound to the MIME namespace, and one bookmark.
export XDG_DATA_HOME=$work/data-recent
mkdir -p "$XDG_DATA_HOME"
cat >"$XDG_DATA_HOME/recently-used.xbel" <<'XBEL'
<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:}="http://www.freedesktop.org/standards/shared-mime-info"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
  <bookmark href="file:///home/someone/notes.txt" added="2024-05-01T10:00:00Z" modified="2024-05-01T10:00:00Z" visited="2024-05-01T10:00:00Z">
    <info><metadata owner="http://freedesktop.org"><bookmark:applications><bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2024-05-01T10:00:00Z" count="1"/></bookmark:applications></metadata></info>
  </bookmark>
</xbel>
XBEL
start "$img/a.png" "$img/b.png" "$img/c.png"
wait_window "$img/c.png" 20 || fail "c.png did not open"
wait_window "$img/a.png" 10 || fail "a.png did not open"
c=$(window "$img/c.png")
activate "$c"
# The box of what appeared on the screen since the screenshot of the File menu: the submenu's,
# once it has opened and filled itself with its items ("w h x y" in $box).
submenu_box() {
  screen_shot "$work/open-menu.png" || return 1
  box=$(convert "$work/file-menu.png" "$work/open-menu.png" -compose difference -composite \
          -threshold 1% -trim -format '%w %h %X %Y' info: 2>/dev/null || true)
  set -- $box
  [ $# -eq 4 ] && [ "$2" -ge 40 ]
}
shown=0
for _ in 1 2 3; do
  activate "$c"
  if act_and_wait 5 mousemove --window "$c" 14 10 click 1 &&
     act_and_wait 5 key --clearmodifiers Down && screen_still 5; then
    cp "$work/screen-still.png" "$work/file-menu.png"
    xdotool key --clearmodifiers Right
    if wait_for submenu_box 5 && screen_still 5 && submenu_box; then shown=1; break; fi
  fi
  xdotool key --clearmodifiers Escape Escape Escape
done
[ $shown = 1 ] || fail "File > Open showed no submenu"
read -r w h x y <<<"$box"
# The icon column: the first 28 pixels of the submenu hold the icons, one for each of the three
# items: rows with coloured (not grey) pixels, in three separate bands.
convert "$work/open-menu.png" -crop "28x${h}+${x#+}+${y#+}" +repage "$work/icons.png"
bands=$(convert "$work/icons.png" -colorspace HSL -channel G -separate +channel -threshold 35% \
          -scale "1x$h!" -threshold 1% txt:- |
        awk 'NR > 1 { on = ($0 !~ /#000000/); if (on && !was) n++; was = on } END { print n + 0 }')
[ "$bands" = 3 ] || fail "the Open submenu shows $bands icons, not 3 (box $box)"
# The last item, the oldest file: a.png opens in a window of its own. (The submenu filled itself
# as it opened, so no item is highlighted yet.)
xdotool key --clearmodifiers Down Down Down Return
wait_for "[ \"\$(windows '$img/a.png')\" = 2 ]" 10 \
  || fail "choosing the third recent document did not open a.png again ($(windows "$img/a.png") windows)"
quit
# The record kept what the other program wrote, and holds the three files.
record=$XDG_DATA_HOME/recently-used.xbel
for part in 'xmlns:}="http://www.freedesktop.org/standards/shared-mime-info"' \
            'file:///home/someone/notes.txt' 'name="gedit"'; do
  grep -qF "$part" "$record" || fail "the recent documents lost $part: $(cat "$record")"
done
[ "$(grep -c 'bookmark:application name="Pictra"' "$record")" = 3 ] \
  || fail "the recent documents do not hold the three files: $(cat "$record")"
if grep -q "not recording recent documents" "$work"/run*.out; then
  fail "the program could not write the recent documents back"
fi
echo "e2e save and recent documents: all checks passed"
