#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for SECONDS each, over its seed corpus fuzz/corpus/NAME
# and what earlier runs found. The decoding targets (those built on fuzz/FuzzDecode.h) run a
# second time in the budget mode (PICTRA_FUZZ_BUDGET=1: the machine's decode limit, a counting
# allocator, inputs up to 1 MB). See fuzz/README.md for long local runs.
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS
#
# New inputs go to build/fuzz-work/NAME, kept between runs so that runs add up (the committed
# corpus stays small). The input of a failing run is kept in build/fuzz-artifacts/TIME/, and its
# path is printed with the command that reproduces the failure.
set -euo pipefail
build=$1; seconds=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }

work=build/fuzz-work
logs=build/fuzz-logs
artifacts=build/fuzz-artifacts/$(date +%Y%m%d-%H%M%S)
mkdir -p "$work" "$logs" "$artifacts"

# One run per target and mode: "TARGET normal" or "TARGET budget".
runs=()
for t in "${targets[@]}"; do
  name=$(basename "$t"); name=${name#fuzz_}
  runs+=("$t normal")
  if grep -q 'FuzzDecode.h' "fuzz/fuzz_$name.cpp" 2>/dev/null; then runs+=("$t budget"); fi
done

# Half the CPUs, and no more runs at once than about 3 GB of free memory each allows.
available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
parallel=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
by_memory=$(( available_kb / (3 * 1024 * 1024) ))
[ "$by_memory" -lt "$parallel" ] && parallel=$(( by_memory > 0 ? by_memory : 1 ))

run_id() { # TARGET MODE
  local name; name=$(basename "$1"); name=${name#fuzz_}
  [ "$2" = budget ] && echo "${name}_budget" || echo "$name"
}

run_one() { # TARGET MODE
  local t=$1 mode=$2 name id
  name=$(basename "$t"); name=${name#fuzz_}; id=$(run_id "$t" "$mode")
  mkdir -p "$work/$id"
  [ -d "fuzz/corpus/$name" ] && cp -rn "fuzz/corpus/$name/." "$work/$id/"
  local env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  local options=(-rss_limit_mb=2560)
  if [ "$mode" = budget ]; then
    env+=(PICTRA_FUZZ_BUDGET=1)
    options=(-max_len=1048576 -rss_limit_mb=3072 -malloc_limit_mb=2048)
  fi
  env "${env[@]}" "$t" -max_total_time="$seconds" -timeout=10 "${options[@]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$id-" "$work/$id" >"$logs/$id.log" 2>&1
}

report_failure() { # TARGET MODE
  local id; id=$(run_id "$1" "$2")
  echo "FUZZ FAILED: $id (log: $logs/$id.log)"
  tail -40 "$logs/$id.log"
  for a in "$artifacts/$id"-*; do
    echo "  input kept: $a"
    if [ "$2" = budget ]; then
      echo "  reproduce:  PICTRA_FUZZ_BUDGET=1 $1 $a"
    else
      echo "  reproduce:  $1 $a"
    fi
  done
}

pids=(); active=()
failed=0
for r in "${runs[@]}"; do
  read -r t mode <<<"$r"
  run_one "$t" "$mode" & pids+=($!); active+=("$r")
  if [ ${#pids[@]} -ge "$parallel" ]; then
    if ! wait "${pids[0]}"; then failed=1; read -r ft fm <<<"${active[0]}"; report_failure "$ft" "$fm"; fi
    pids=("${pids[@]:1}"); active=("${active[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; read -r ft fm <<<"${active[$i]}"; report_failure "$ft" "$fm"; fi
done
for r in "${runs[@]}"; do
  read -r t mode <<<"$r"
  id=$(run_id "$t" "$mode")
  echo "fuzz $id: $(grep -E 'stat::number_of_executed_units' "$logs/$id.log" | awk '{print $2}') runs," \
       "$(find "$work/$id" -type f | wc -l) inputs in $work/$id"
done
rmdir "$artifacts" 2>/dev/null || true
exit $failed
