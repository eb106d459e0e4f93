#!/usr/bin/env bash
# Runs every fuzz target of a VESTRALO_FUZZ build for SECONDS each (default 20), side by side,
# each on a copy of its seed corpus so that the committed corpus stays as it is. Prints one line
# per target and fails when any target finds a crash, a leak, a hang or a failed check; the
# inputs that did it are kept in BUILD_DIR/fuzz-run/TARGET/.
#
#   bash tests/fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-run
rm -rf "$work"

targets=()
for source in "$here"/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

pids=()
for target in "${targets[@]}"; do
  binary=$build/tests/fuzz/$target
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/tmp"
  if [[ -d $here/corpus/$target ]]; then cp "$here/corpus/$target"/* "$dir/corpus/"; fi
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/")
  # A fax file is sampled up to byte 25001: let the inputs reach past that.
  if [[ $target == classifier_fuzz || $target == coding_check_fuzz ]]; then
    options+=(-max_len=30000)
  fi
  if [[ -x $binary ]]; then
    (cd "$dir" && TMPDIR=$dir/tmp "$binary" "${options[@]}" corpus >log 2>&1) &
  else
    (echo "not built: $binary" >"$dir/log" && exit 1) &
  fi
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=$work/$target/log
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ok, ${runs:-?} runs in ${seconds} s"
  else
    status=1
    found=$(grep -m1 -E 'check failed|^==[0-9]+== ERROR|^not built' "$log" || echo 'see the log')
    echo "$target: FAILED: $found (log and inputs: $work/$target/)"
  fi
done
exit $status
