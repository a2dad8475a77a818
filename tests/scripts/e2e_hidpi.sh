#!/usr/bin/env bash
# End to end on the Qt display under Xvfb and openbox at device pixel ratios 2 and 1.5
# (QT_SCALE_FACTOR): the kit demo's window is its size times the ratio in screen pixels, and its
# checker of single pixels (File > Checker, Ctrl+K), drawn one bitmap pixel per device pixel,
# shows in a screenshot as exactly that: every screen pixel of it the bitmap's own, none doubled
# or smeared. Every step waits for the event it needs, each with a bound. Skips (exit 77) when no
# X server can start or a tool it drives the display with is missing.
#   $1 build folder, $2 source folder
set -euo pipefail
build=$1
source=${2:-$(dirname "$0")/../..}
demo=$build/src/pictra-kit-demo
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/tests/scripts/e2e_lsan.supp"
[ -x "$demo" ] || { echo "no demo program at $demo" >&2; exit 1; }
lib=$source/tests/scripts/lib
. "$lib/common.sh"
. "$lib/x11.sh"
. "$lib/demo_cases.sh"

# Whether the screenshot $1 shows the checker of $4 x $5 pixels with its left-top at ($2, $3):
# black where x + y is even, white elsewhere, every pixel.
checker_shown() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- | awk -v want=$(($4 * $5)) '
    NR > 1 {
      split($1, at, /[,:]/)
      colour = substr($3, 1, 7)
      expected = (at[1] + at[2]) % 2 == 0 ? "#000000" : "#FFFFFF"
      if (colour != expected) bad++
      seen++
    }
    END { exit !(seen == want && bad == 0) }'
}

x11_start 1024x768
for scale in 2 1.5; do
  echo "e2e: QT_SCALE_FACTOR=$scale"
  export QT_SCALE_FACTOR=$scale
  demo_start
  # 320 x 240 units.
  expected_size="$(awk -v s=$scale 'BEGIN { printf "%d %d", int(320 * s + 0.5), int(240 * s + 0.5) }')"
  [ "$(ui_size "$demo_win")" = "$expected_size" ] \
    || fail "at $scale the window is $(ui_size "$demo_win"), not $expected_size"
  ui_key ctrl+k
  wait_line "$demo_log" "^checker device .* ratio $scale\$" 10 \
    || fail "at $scale no checker was drawn at that ratio: $(grep '^checker' "$demo_log" | tail -n1)"
  read -r x y size <<<"$(grep "^checker device .* ratio $scale\$" "$demo_log" | tail -n1 |
    sed 's/^checker device \([0-9]*\),\([0-9]*\) \([0-9x]*\) .*/\1 \2 \3/')"
  w=${size%x*} h=${size#*x}
  wait_for "ui_shot '$demo_win' '$work/checker.png' && checker_shown '$work/checker.png' $x $y $w $h" 10 \
    || fail "at $scale the screen does not show the checker one pixel per device pixel at ($x, $y)"
  # Around it, the view's blue.
  [ "$(image_pixel "$work/checker.png" $((x - 1)) "$y")" = "$BLUE" ] \
    || fail "at $scale left of the checker: $(image_pixel "$work/checker.png" $((x - 1)) "$y")"
  [ "$(image_pixel "$work/checker.png" $((x + w)) $((y + h - 1)))" = "$BLUE" ] \
    || fail "at $scale right of the checker: $(image_pixel "$work/checker.png" $((x + w)) $((y + h - 1)))"
  demo_case_quit
done
echo "e2e: all checks passed"
