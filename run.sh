#!/usr/bin/env bash
# Installs what is missing, builds every program (pictra, pictra-tool, pictra-kit-demo) and the
# desktop data, so that the README's commands and `cmake --install build/release` work, and runs
# Pictra on the given files (the bundled samples when none).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Everything the src and data folders build: the tests need the test packages and stay out.
cmake --build build/release --target src/all data/all
if [ $# -eq 0 ]; then
  set -- data/samples/*
fi
exec build/release/src/pictra "$@"
