# Accessibility for the end-to-end scripts: a session bus of the script's own and the
# accessibility bus on it (at-spi-bus-launcher, which starts the registry), as a desktop has them,
# and lib/atspi.py to read a program's tree as a screen reader does. The scripts' dead session bus
# address (lib/common.sh) is replaced for the programs started after atspi_start only.
#
# Needs lib/common.sh and a display (lib/x11.sh) first.

# Starts both buses; `true` as $1 makes a screen reader ask for accessibility (org.a11y.Status:
# IsEnabled and ScreenReaderEnabled, as a screen reader sets them), `false` leaves it off. Skips
# (exit 77) when D-Bus, the AT-SPI core or pyatspi is missing.
atspi_start() {
  need_tools dbus-daemon dbus-send
  local launcher=/usr/libexec/at-spi-bus-launcher
  [ -x "$launcher" ] || skip "no $launcher (at-spi2-core)"
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is missing (python3-pyatspi)"
  E2E_LOGS+=("$work/session-bus.log" "$work/atspi-launcher.log")
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/session-bus" \
    >"$work/session-bus.log" 2>&1 &
  e2e_track $!
  wait_for '[ -s "$work/session-bus" ]' 10 || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/session-bus")
  "$launcher" --launch-immediately >"$work/atspi-launcher.log" 2>&1 &
  e2e_track $!
  wait_for 'atspi_status IsEnabled >/dev/null' 10 || fail "the accessibility bus did not start"
  atspi_set IsEnabled "$1"
  atspi_set ScreenReaderEnabled "$1"
}

atspi_set() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" "variant:boolean:$2" \
    >/dev/null
}
atspi_status() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Get string:org.a11y.Status "string:$1" | awk '/boolean/ { print $3 }'
}

# lib/atspi.py with its arguments, bounded.
atspi() { timeout 30 /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi.py" "$@"; }
