# What every end-to-end script shares, whatever the display: a scratch folder, the processes to
# stop at the end (last started, first stopped, so that a display server goes after its
# clients), failing with the logs shown, skipping, and waiting on a condition with a bound.
# Sourced by the scripts; it sets no shell options of its own.
#   E2E_LOGS   files whose tails a failure shows (the scripts add theirs)
#   E2E_TAIL   how many bytes of each a failure shows (default 3000)
#   E2E_PATIENCE  what every bound of a wait is multiplied by (default 3)

# Under ThreadSanitizer: Qt paints, converts images and talks to the display server on threads of
# its own (its painting pool, the Wayland event reader), inside Qt alone; those accesses are not
# the program's and are not looked at.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }ignore_noninstrumented_modules=1"

work=$(mktemp -d)
# No session bus: without an address libdbus would fork to start one (Qt's accessibility bridge
# asks for it), and a fork of the threaded program can hang before its exec under
# ThreadSanitizer. An address where nothing listens fails at once.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
e2e_pids=()
E2E_LOGS=()
e2e_cleanup_hooks=()

e2e_cleanup() {
  local i
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
    kill "${e2e_pids[i]}" 2>/dev/null || true
    # Each one is gone before the next (the display it used) is stopped.
    for _ in $(seq 50); do kill -0 "${e2e_pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${e2e_pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  for hook in "${e2e_cleanup_hooks[@]}"; do "$hook" || true; done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

# Remembers process $1 as one to stop at the end.
e2e_track() { e2e_pids+=("$1"); }

# Remembers process $1, a program under test, as one to stop at the end and, when a check fails
# while it still runs, to show the threads of (where gdb is installed).
e2e_programs=()
e2e_track_program() {
  e2e_track "$1"
  e2e_programs+=("$1")
}

skip() {
  echo "SKIP: $*"
  exit 77
}

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "${E2E_LOGS[@]}"; do
    [ -s "$log" ] && tail -c "${E2E_TAIL:-3000}" "$log" | sed "s|^|  $(basename "$log"): |" >&2
  done
  local pid
  for pid in "${e2e_programs[@]}"; do
    kill -0 "$pid" 2>/dev/null && command -v gdb >/dev/null || continue
    echo "  threads of $pid, still running:" >&2
    timeout 60 gdb -p "$pid" -batch -ex "thread apply all bt 20" 2>/dev/null |
      grep -E '^(Thread|#)' | sed 's/^/    /' >&2 || true
  done
  exit 1
}

# Tools the script cannot run without: a skip, not a failure, when one is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
}

# Polls the shell condition $1 every tenth of a second for up to $2 seconds, times E2E_PATIENCE
# (default 3): a bound only ends a run that fails, so it is generous enough for a sanitizer build
# on a loaded machine.
wait_for() {
  local tries=$(($2 * 10 * ${E2E_PATIENCE:-3}))
  for _ in $(seq "$tries"); do
    eval "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The number of lines of file $1 matching $2 (0 when there is no file yet).
count_lines() { grep -c -- "$2" "$1" 2>/dev/null || true; }

# Waits up to $3 seconds for file $1 to hold a line matching $2.
wait_line() { wait_for "grep -q -- '$2' '$1'" "$3"; }

# Waits up to $4 seconds for file $1 to hold at least $3 lines matching $2.
wait_lines() { wait_for "[ \"\$(count_lines '$1' '$2')\" -ge $3 ]" "$4"; }

# "r,g,b" of the pixel at ($2, $3) of image $1.
image_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# True when file $1 starts with the PNG signature.
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; }

# How many black pixels the row of $4 pixels from ($2, $3) of window $1's content holds, as the
# display shows it (the display's ui_shot): a selection's outline is dashes of black.
ui_black_in_row() {
  ui_shot "$1" "$work/row.png" 2>/dev/null || return 1
  convert "$work/row.png" -crop "${4}x1+$2+$3" +repage -fill white +opaque black -negate \
    -format "%[fx:int(w*mean+0.5)]" info:
}
