# shellcheck shell=bash disable=SC2154,SC2034
# What the fuzz scripts share (sourced by run-fuzzers.sh and fuzz-explore.sh, from the source
# folder): the runs of the fuzz targets built in a build folder, each target in the normal mode
# and the decoding targets (those built on fuzz/FuzzDecode.h) a second time in the budget mode
# (PICTRA_FUZZ_BUDGET=1: the machine's decode limit capped at 512 MB, a counting allocator, inputs
# up to 1 MB); the environment and libFuzzer options of each mode; running them in parallel; and
# reporting a failure with the input that caused it. See fuzz/README.md.
#
# The caller sets: build (the build folder), logs (one log per run), artifacts (the inputs of
# failing runs), then calls fuzz_run_all with the function that runs one target and mode.

# One line "TARGET MODE" per run.
fuzz_runs() {
  local t name found=0
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    found=1
    name=$(fuzz_name "$t")
    echo "$t normal"
    if grep -q 'FuzzDecode.h' "fuzz/fuzz_$name.cpp" 2>/dev/null; then echo "$t budget"; fi
  done
  [ "$found" = 1 ] || { echo "no fuzz targets in $build/fuzz" >&2; return 1; }
}

fuzz_name() { local n; n=$(basename "$1"); echo "${n#fuzz_}"; }

# The name of a run: the target's, with "_budget" for the budget mode.
fuzz_id() { # TARGET MODE
  local name; name=$(fuzz_name "$1")
  [ "$2" = budget ] && echo "${name}_budget" || echo "$name"
}

# The environment (fuzz_environment) and the options (fuzz_options) of a run in MODE.
fuzz_setup() { # MODE
  fuzz_environment=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
                    "LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp"
                    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  # One allocation past 1 GB under the default mode's 4 MB decode limit is a fault, found at once
  # by libFuzzer's allocation hook rather than later by its sampling of the resident memory.
  fuzz_options=(-rss_limit_mb=2560 -malloc_limit_mb=1024 -print_final_stats=1)
  if [ "$1" = budget ]; then
    fuzz_environment+=(PICTRA_FUZZ_BUDGET=1 "PICTRA_FUZZ_DECODE_LIMIT_MB=${PICTRA_FUZZ_DECODE_LIMIT_MB:-512}")
    fuzz_options=(-max_len=1048576 -rss_limit_mb=3072 -malloc_limit_mb=2048 -print_final_stats=1)
  fi
}

# How many runs go at once: PICTRA_JOBS, else half the CPUs; and no more than about 3 GB of free
# memory each allows.
fuzz_parallel() {
  local available_kb parallel by_memory
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  parallel=${PICTRA_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
  by_memory=$(( available_kb / (3 * 1024 * 1024) ))
  [ "$by_memory" -lt "$parallel" ] && parallel=$(( by_memory > 0 ? by_memory : 1 ))
  echo "$parallel"
}

fuzz_report_failure() { # TARGET MODE
  local id a; id=$(fuzz_id "$1" "$2")
  echo "FUZZ FAILED: $id (log: $logs/$id.log)"
  tail -40 "$logs/$id.log"
  for a in "$artifacts/$id"-*; do
    [ -e "$a" ] || continue
    echo "  input kept: $a"
    if [ "$2" = budget ]; then
      echo "  reproduce:  PICTRA_FUZZ_BUDGET=1 $1 $a"
    else
      echo "  reproduce:  $1 $a"
    fi
  done
}

# Runs RUN_ONE TARGET MODE for every run, fuzz_parallel of them at once (a new one starts as soon
# as any ends); reports each failure. Returns 1 when any failed.
fuzz_run_all() { # RUN_ONE
  local run_one=$1 parallel r t mode failed=0
  local -a runs
  local -A running=()
  mapfile -t runs < <(fuzz_runs) || return 1
  [ ${#runs[@]} -gt 0 ] || return 1
  parallel=$(fuzz_parallel)
  wait_one() {
    local pid status=0 ft fm
    wait -n -p pid "${!running[@]}" || status=$?
    read -r ft fm <<<"${running[$pid]}"
    unset "running[$pid]"
    if [ "$status" -ne 0 ]; then failed=1; fuzz_report_failure "$ft" "$fm"; fi
  }
  for r in "${runs[@]}"; do
    while [ ${#running[@]} -ge "$parallel" ]; do wait_one; done
    read -r t mode <<<"$r"
    "$run_one" "$t" "$mode" & running[$!]=$r
  done
  while [ ${#running[@]} -gt 0 ]; do wait_one; done
  return $failed
}

# The figures of a finished run from its log: executions, coverage, features and corpus size.
fuzz_figures() { # ID
  local log=$logs/$1.log done_line
  done_line=$(grep -aE '^#[0-9]+[[:space:]]+DONE ' "$log" | tail -1)
  echo "$(grep -aE 'stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}') runs," \
       "$(echo "$done_line" | grep -aoE 'cov: [0-9]+') $(echo "$done_line" | grep -aoE 'ft: [0-9]+')," \
       "corpus $(echo "$done_line" | grep -aoE 'corp: [0-9]+' | awk '{print $2}')"
}
