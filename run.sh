#!/usr/bin/env bash
# Installs what is missing, builds Pictra and runs it on the given files (the bundled samples when none).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target pictra
if [ $# -eq 0 ]; then
  set -- data/samples/*
fi
exec build/release/src/pictra "$@"
