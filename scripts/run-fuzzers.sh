#!/usr/bin/env bash
# The fuzz stage of ./test.sh: the same verdict for the same tree. Every fuzz target built in
# BUILD_DIR (and each decoding target a second time in the budget mode) first runs every seed of
# its committed corpus fuzz/corpus/NAME, then fuzzes from those seeds alone with a fixed seed for
# a fixed number of runs (fuzz/gate-runs.txt), so that the same inputs are tried every time.
#   scripts/run-fuzzers.sh BUILD_DIR
#
# Nothing that changes between runs takes part: no time limit (-runs ends a run, not a clock), no
# parallel jobs inside a run, no corpus left by an earlier run (each run starts from an empty
# work folder, build/fuzz-gate/NAME), the seeds in one sorted order, no reloading of the corpus,
# the budget mode's decode limit fixed at 512 MB, no address space randomisation, a fixed
# environment, and no mutations taken from compared values (see gate_one). Open-ended fuzzing, with random seeds and
# for as long as wanted, is scripts/fuzz-explore.sh. A failing run keeps its input in
# build/fuzz-artifacts/TIME/ and prints the command that reproduces the failure.
set -euo pipefail
build=$1
cd "$(dirname "$0")/.."
source scripts/fuzz-lib.sh
unset PICTRA_FUZZ_DECODE_LIMIT_MB

readonly seed=1
work=build/fuzz-gate
logs=build/fuzz-logs/gate
artifacts=build/fuzz-artifacts/$(date +%Y%m%d-%H%M%S)
mkdir -p "$work" "$logs" "$artifacts"

# Addresses as well: with address space randomisation, pointers that the code compares reach
# libFuzzer's table of compared values, and the mutations differ from run to run.
fixed_addresses=(setarch "$(uname -m)" -R)
if ! "${fixed_addresses[@]}" true 2>/dev/null; then
  echo "warning: setarch -R is refused here; the fuzz runs may differ from one time to the next"
  fixed_addresses=()
fi

# The fixed number of runs of ID (NAME or NAME_budget).
gate_runs() { # ID
  awk -v id="$1" '!/^#/ && $1 == id { print $2; found = 1 } END { exit !found }' fuzz/gate-runs.txt
}

gate_one() { # TARGET MODE
  local t=$1 mode=$2 name id runs
  name=$(fuzz_name "$t"); id=$(fuzz_id "$t" "$mode")
  if ! runs=$(gate_runs "$id"); then
    echo "no fixed number of runs for $id in fuzz/gate-runs.txt" | tee "$logs/$id.log"
    return 1
  fi
  if [ ! -d "fuzz/corpus/$name" ]; then
    echo "no seed corpus fuzz/corpus/$name" | tee "$logs/$id.log"
    return 1
  fi
  rm -rf "${work:?}/$id"
  mkdir -p "$work/$id"
  find "fuzz/corpus/$name" -type f | LC_ALL=C sort | paste -sd, - > "$work/$id.seeds"
  fuzz_setup "$mode"
  # ASan gives freed memory back to the system every few seconds, after which reused memory reads
  # as zeros instead of what it held: a decode that reads bytes a library left unwritten would
  # branch by the clock. So nothing is given back, and every block ASan reuses (up to 1 MB; larger
  # ones are mapped afresh, as zeros) is filled when allocated.
  fuzz_environment[0]+=:allocator_release_to_os_interval_ms=-1:max_malloc_fill_size=1048576
  # Paths relative to the source folder, wherever it is: the environment lies on the stack, so
  # its length moves every stack address.
  fuzz_environment[1]=LSAN_OPTIONS=suppressions=tests/lsan.supp
  # Qt seeds its hash tables at random, which orders every QHash differently each time.
  fuzz_environment+=(QT_HASH_SEED=0)
  # Nothing else of the caller's environment, whose size would move the stack too. No mutations
  # from the values the code compares (-use_cmp=0): pointers, and values libraries derive from the
  # process (its random canaries and keys, the threads' timing), are compared too, so those
  # mutations differ from one run to the next; open-ended fuzzing keeps them.
  env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 "${fuzz_environment[@]}" \
    "${fixed_addresses[@]}" "$t" -seed="$seed" -runs="$runs" -use_cmp=0 -reload=0 -timeout=30 \
    "${fuzz_options[@]}" -seed_inputs=@"$work/$id.seeds" -artifact_prefix="$artifacts/$id-" \
    "$work/$id" >"$logs/$id.log" 2>&1
}

failed=0
fuzz_run_all gate_one || failed=1
while read -r t mode; do
  id=$(fuzz_id "$t" "$mode")
  if grep -aq 'INITED' "$logs/$id.log"; then
    echo "fuzz $id: $(fuzz_figures "$id")"
  else
    echo "fuzz $id: failed while replaying its seeds"
  fi
done < <(fuzz_runs)
rmdir "$artifacts" 2>/dev/null || true
exit $failed
