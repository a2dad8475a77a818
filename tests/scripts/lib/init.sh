# The start of every end-to-end script, sourced first and called at once:
#   . "$(dirname "$0")/lib/init.sh"
#   e2e_init PROGRAM... -- "$@"
# It sets the shell's strict options (errexit, nounset, pipefail), takes the build folder and
# the source folder (default: the tree this script is in) from the script's arguments, checks
# the programs the script runs, filters leak reports through e2e_lsan.supp, and sources
# lib/common.sh (the scratch folder, the end, fail and skip, the waits). The script then sources
# the display it runs on (x11.sh or wayland.sh) and the cases it shares.
#   PROGRAM  pictra (the viewer), tool (pictra-tool), demo (pictra-kit-demo) or target (the drop
#            target of another program); each sets the variable of that name to the program's
#            path, and a program that is not there fails the script.
# Sets: build, source, lib, and one variable per program.
e2e_init() {
  set -euo pipefail
  local names=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    names+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift # the --
  [ $# -gt 0 ] || { echo "usage: $0 BUILD [SOURCE]" >&2; exit 2; }
  build=$1
  source=${2:-$(dirname "$0")/../..}
  lib=$source/tests/scripts/lib
  # Under LeakSanitizer: what D-Bus and fontconfig keep for the process's life is theirs.
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/tests/scripts/e2e_lsan.supp"
  local name path what
  for name in "${names[@]}"; do
    case $name in
      pictra) path=$build/src/pictra what=program ;;
      tool) path=$build/src/pictra-tool what=tool ;;
      demo) path=$build/src/pictra-kit-demo what="demo program" ;;
      target) path=$build/tests/pictra-drop-target what="drop target" ;;
      *) echo "e2e_init: no program called $name" >&2; exit 2 ;;
    esac
    [ -x "$path" ] || { echo "no $what at $path" >&2; exit 1; }
    printf -v "$name" '%s' "$path"
  done
  . "$lib/common.sh"
}
