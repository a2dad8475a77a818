#!/usr/bin/env bash
# Open-ended fuzzing, apart from ./test.sh: every fuzz target built in BUILD_DIR (and each
# decoding target a second time in the budget mode) fuzzes for SECONDS (PICTRA_FUZZ_SECONDS,
# default 600) with a seed of libFuzzer's choosing, from its committed corpus fuzz/corpus/NAME and
# what earlier explorations found (build/fuzz-work/NAME, kept, so that runs add up).
#   scripts/fuzz-explore.sh BUILD_DIR [SECONDS]
#
# What a run finds becomes a seed, for the fuzz stage of ./test.sh to replay from then on:
#   - the input of every failure is copied into fuzz/corpus/NAME/ (named after the run, the kind
#     of failure and the input's digest), unless the corpus holds it already, so the stage fails
#     on it until the fault is mended;
#   - with PICTRA_FUZZ_MERGE=1, also the inputs that reach code the corpus does not (up to
#     PICTRA_FUZZ_SEED_MAX_KB each, default 256), merged into fuzz/corpus/NAME/ by libFuzzer's
#     -merge=1 (hundreds of files after a few minutes: the committed corpus is kept small).
# Commit the new seeds (git status fuzz/corpus shows them). A failure is also kept in
# build/fuzz-artifacts/TIME/ with the command that reproduces it. A target one of whose seeds
# fails stops at that seed, as the stage does: its fault comes first.
set -euo pipefail
build=$1
seconds=${2:-${PICTRA_FUZZ_SECONDS:-600}}
cd "$(dirname "$0")/.."
source scripts/fuzz-lib.sh

work=build/fuzz-work
logs=build/fuzz-logs/explore
artifacts=build/fuzz-artifacts/$(date +%Y%m%d-%H%M%S)
mkdir -p "$work" "$logs" "$artifacts"

explore_one() { # TARGET MODE
  local t=$1 mode=$2 name id
  name=$(fuzz_name "$t"); id=$(fuzz_id "$t" "$mode")
  mkdir -p "$work/$id" "fuzz/corpus/$name"
  fuzz_setup "$mode"
  env "${fuzz_environment[@]}" "$t" -max_total_time="$seconds" -timeout=10 "${fuzz_options[@]}" \
    -artifact_prefix="$artifacts/$id-" "$work/$id" "fuzz/corpus/$name" >"$logs/$id.log" 2>&1
}

# The inputs of RUN's work folder that reach new code, merged into the committed corpus.
merge_one() { # TARGET MODE
  local t=$1 mode=$2 name id small
  name=$(fuzz_name "$t"); id=$(fuzz_id "$t" "$mode")
  small=$(mktemp -d "$work/$id.merge.XXXXXX")
  find "$work/$id" -type f -size -"${PICTRA_FUZZ_SEED_MAX_KB:-256}"k -exec ln -s "$PWD/{}" "$small/" \;
  fuzz_setup "$mode"
  env "${fuzz_environment[@]}" "$t" -merge=1 "${fuzz_options[@]}" "fuzz/corpus/$name" "$small" \
    >"$logs/$id.merge.log" 2>&1 || echo "merge of $id failed (log: $logs/$id.merge.log)"
  rm -rf "$small"
}

failed=0
fuzz_run_all explore_one || failed=1
while read -r t mode; do
  id=$(fuzz_id "$t" "$mode")
  echo "fuzz $id: $(fuzz_figures "$id"), seed $(grep -oE 'Seed: [0-9]+' "$logs/$id.log" | awk '{print $2}')"
done < <(fuzz_runs)

# Every failure's input becomes a seed, once.
for a in "$artifacts"/*; do
  [ -e "$a" ] || continue
  leaf=$(basename "$a")
  name=${leaf%%-*}; name=${name%_budget}
  digest=$(sha1sum <"$a" | cut -d' ' -f1)
  kept=$(find "fuzz/corpus/$name" -type f -exec sha1sum {} + | cut -d' ' -f1)
  if grep -qx "$digest" <<<"$kept"; then
    echo "a failure on a seed already kept: $a"
    continue
  fi
  cp "$a" "fuzz/corpus/$name/$leaf"
  echo "new seed (a failure): fuzz/corpus/$name/$leaf"
done
if [ "${PICTRA_FUZZ_MERGE:-0}" = 1 ]; then
  while read -r t mode; do merge_one "$t" "$mode"; done < <(fuzz_runs)
fi
git status --short fuzz/corpus
rmdir "$artifacts" 2>/dev/null || true
exit $failed
