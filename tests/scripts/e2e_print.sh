#!/usr/bin/env bash
# End to end: printing from the real `pictra` on the Qt display under Xvfb and openbox, to a CUPS
# server of the test's own with a PDF printer (tests/scripts/lib/cups.sh). "File > Print…" on a
# window without page settings opens page setup first; the print options dialog gets the zoom
# factor 150 % from the keyboard (its resolution field follows); the print dialog prints. The one
# page that comes out, rendered by pdftoppm a pixel a point, holds the 200 x 100 image at 300 x
# 150 points with its four quadrants in place; the options are in the settings file afterwards.
# Every step waits for its window or file with a bound. Skips (exit 77) when X, CUPS or a tool it
# needs cannot run here.
#   $1 build folder, $2 source folder
. "$(dirname "$0")/lib/init.sh"
e2e_init pictra -- "$@"
# shellcheck source=lib/cups.sh
. "$lib/cups.sh"
. "$lib/x11.sh"
need_tools pdfinfo pdftoppm

cups_start "$work"
# Stopped last, after the display and the program.
e2e_track "$cups_pid"
E2E_LOGS+=("$work/pictra.out" "$cups_dir/log/error_log")
x11_start 1024x768

# The user's own settings, recent documents and CUPS choices stay out of it.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/img"
# 200 x 100 in four quadrants: red | blue over green | yellow.
image=$work/img/quadrants.png
convert -size 200x100 'xc:rgb(220,40,40)' \
  -fill 'rgb(40,40,220)' -draw 'rectangle 100,0 199,49' \
  -fill 'rgb(40,200,40)' -draw 'rectangle 0,50 99,99' \
  -fill 'rgb(230,220,30)' -draw 'rectangle 100,50 199,99' "$image"

"$pictra" "$image" >"$work/pictra.out" 2>&1 &
app=$!
e2e_track_program "$app"

window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
wait_window() { wait_for "[ -n \"\$(window '$1')\" ]" "$2"; }
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }

wait_window "$image" 20 || fail "no window titled $image"
doc=$(window "$image")
activate "$doc"

# File > Print…, the third item from the bottom, once the menu is up.
chosen=0
for _ in 1 2 3; do
  before=$(windows)
  xdotool mousemove --window "$doc" 14 10 click 1
  if wait_for "[ \$(windows) -gt $before ]" 5; then
    xdotool key --clearmodifiers Up Up Up Return
    if wait_window "Page Setup" 10; then chosen=1; break; fi
  fi
  xdotool key --clearmodifiers Escape Escape
done
[ $chosen = 1 ] || fail "File > Print… opened no page setup"

# No page settings yet: page setup comes first; Return confirms it.
setup=$(window "Page Setup")
activate "$setup"
xdotool key --clearmodifiers Return
wait_window "Print Options" 15 || fail "no print options dialog after page setup"

# The zoom factor's radio button (second in the tab order), then its field, typed over.
options=$(window "Print Options")
activate "$options"
xdotool key --clearmodifiers Tab Tab space Tab ctrl+a 1 5 0
# "Job Setup" lies centred at the bottom of the dialog.
eval "$(xdotool getwindowgeometry --shell "$options")"
xdotool mousemove --window "$options" $(( WIDTH / 2 )) $(( HEIGHT - 17 )) click 1
wait_window "Print" 15 || fail "no print dialog after Job Setup"
wait_for '[ -z "$(window "Print Options")" ]' 10 || fail "the print options dialog stayed open"
printdialog=$(window "Print")
activate "$printdialog"
xdotool key --clearmodifiers Return

pdf=$(cups_wait_pdf 60) || fail "no PDF came out of the printer: $(ls -la "$cups_out")"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || fail "expected one page, got $pages"

# A pixel a point. The image's box on the page: its edges may be blended into the paper.
pdftoppm -r 72 -png -singlefile "$pdf" "$work/page" || fail "pdftoppm could not render the page"
read -r bw bh bx by <<<"$(convert "$work/page.png" -trim -format '%w %h %X %Y' info:)"
bx=${bx#+} by=${by#+}
near() { local d=$(( $1 - $2 )); [ "${d#-}" -le "$3" ]; }
near "$bw" 300 3 && near "$bh" 150 3 || fail "the image is $bw x $bh points on the page, not 300 x 150"
colour() { # x y, points from the image's corner -> "r,g,b"
  local x=$(( bx + $1 )) y=$(( by + $2 ))
  convert "$work/page.png" -format "%[fx:int(255*p{$x,$y}.r+0.5)],%[fx:int(255*p{$x,$y}.g+0.5)],%[fx:int(255*p{$x,$y}.b+0.5)]" info:
}
same() { # "r,g,b" "r,g,b": within 24 a channel
  local r1 g1 b1 r2 g2 b2 d
  IFS=, read -r r1 g1 b1 <<<"$1"
  IFS=, read -r r2 g2 b2 <<<"$2"
  for d in $(( r1 - r2 )) $(( g1 - g2 )) $(( b1 - b2 )); do [ "${d#-}" -le 24 ] || return 1; done
}
red=220,40,40 blue=40,40,220 green=40,200,40 yellow=230,220,30
# Each quadrant at its centre, and the edges between them within three points of 150 and 75.
while read -r x y expected; do
  got=$(colour "$x" "$y")
  same "$got" "${!expected}" || fail "expected $expected at ($x, $y) of the printed image, got $got"
done <<'CHECKS'
75 37 red
225 37 blue
75 112 green
225 112 yellow
146 37 red
154 37 blue
75 71 red
75 79 green
296 146 yellow
CHECKS

# The options chosen are kept: quitting writes them into the settings file.
activate "$doc"
xdotool key --clearmodifiers ctrl+q 2>/dev/null || true
wait_for "! kill -0 $app" 15 || fail "pictra did not quit"
for key in PO:Option PO:ZoomFactor PO:DPI PO:Width PO:Height; do
  grep -aq "$key" "$XDG_CONFIG_HOME/Pictra_settings" || fail "no $key in the settings file"
done
echo "e2e print: all checks passed"
