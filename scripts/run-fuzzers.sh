#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for SECONDS each over its seed corpus in fuzz/corpus/NAME.
# New inputs go to a scratch copy so the committed corpus stays small.
set -euo pipefail
build=$1; seconds=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
pids=(); names=()
parallel=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
failed=0
run_one() {
  local t=$1 name; name=$(basename "$t"); name=${name#fuzz_}
  mkdir -p "$scratch/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$scratch/$name/"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_limit_mb=2048 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
         -artifact_prefix="$scratch/$name-" "$scratch/$name" >"$scratch/$name.log" 2>&1
}
for t in "${targets[@]}"; do
  run_one "$t" & pids+=($!); names+=("$t")
  if [ ${#pids[@]} -ge $parallel ]; then
    if ! wait "${pids[0]}"; then failed=1; echo "FUZZ FAILED: ${names[0]}"; tail -40 "$scratch/$(basename "${names[0]}" | sed 's/^fuzz_//').log"; fi
    pids=("${pids[@]:1}"); names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; echo "FUZZ FAILED: ${names[$i]}"; tail -40 "$scratch/$(basename "${names[$i]}" | sed 's/^fuzz_//').log"; fi
done
for t in "${targets[@]}"; do
  n=$(basename "$t"); n=${n#fuzz_}
  echo "fuzz $n: $(grep -E 'stat::number_of_executed_units' "$scratch/$n.log" | awk '{print $2}') runs"
done
exit $failed
