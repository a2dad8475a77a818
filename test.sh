#!/usr/bin/env bash
# Installs what is missing, checks the formatting, runs clang-tidy over the tree, then builds and
# runs every test: the normal build, the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then every fuzz target: its seeds, and a
# fixed number of runs from a fixed seed (scripts/run-fuzzers.sh; open-ended fuzzing is
# scripts/fuzz-explore.sh). Fails when anything fails.
#   PICTRA_STAGES        which stages to run (default "format lint release asan tsan fuzz")
#   PICTRA_JOBS          parallel build and test jobs (default: the number of CPUs)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=${PICTRA_JOBS:-$(nproc)}
stages=${PICTRA_STAGES:-format lint release asan tsan fuzz}

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DPICTRA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_ctest() { # dir
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600
}

for stage in $stages; do
  echo "=== stage: $stage ==="
  case $stage in
    format)
      scripts/check-format.sh ;;
    lint)
      scripts/lint.sh build/lint ;;
    release)
      configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTRA_BENCH=ON
      run_ctest build/release ;;
    asan)
      CC=clang CXX=clang++ configure build/asan -DCMAKE_BUILD_TYPE=Debug \
        -DPICTRA_SANITIZE=address,undefined -DPICTRA_FUZZ=ON
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build/asan ;;
    tsan)
      configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTRA_SANITIZE=thread
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
        run_ctest build/tsan ;;
    fuzz)
      [ -d build/asan ] || CC=clang CXX=clang++ configure build/asan -DCMAKE_BUILD_TYPE=Debug \
        -DPICTRA_SANITIZE=address,undefined -DPICTRA_FUZZ=ON
      scripts/run-fuzzers.sh build/asan ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
done
echo "=== all stages passed: $stages ==="
