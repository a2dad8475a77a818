#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source file of the tree, with the
# compile commands of BUILD_DIR (configured here when missing). Any warning fails.
#   $1 build folder (default build/lint)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/lint}
# Configured with clang (whose flags clang-tidy understands) and every optional target, so the fuzz
# targets and benchmarks are checked too. Nothing is generated at build time, so configuring is enough.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPICTRA_BENCH=ON \
  -DPICTRA_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
out=$(mktemp); trap 'rm -f "$out"' EXIT
run-clang-tidy -p "$build" -j "${PICTRA_LINT_JOBS:-$(nproc)}" -quiet \
  "$PWD/(src|tests|fuzz|bench)/.*\.cpp$" >"$out" 2>&1 || true
sed -i "s/\x1b\[[0-9;]*m//g" "$out"
warnings=$(grep -E ': (warning|error):' "$out" | sort -u || true)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  echo "lint: $(echo "$warnings" | wc -l) warnings" >&2
  exit 1
fi
echo "lint: clean"
