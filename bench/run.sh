#!/usr/bin/env bash
# Times vestralo against bench_minimal (the least I/O that the same run takes) on generated
# corpora, and measures vestralo's peak memory on a small and a large directory. Exits 1 when a
# target is missed. Builds nothing:
#   bench/run.sh [VESTRALO [BENCH_MINIMAL]]
# defaults to build/bench/vestralo and build/bench/bench/bench_minimal.
# BENCH_FILES (2000), BENCH_FILES_LARGE (20000) and BENCH_ROUNDS (5, of 10 timed runs of each
# program) change the sizes and the runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vestralo=$(realpath "${1:-$here/../build/bench/vestralo}")
minimal=$(realpath "${2:-$here/../build/bench/bench/bench_minimal}")
files=${BENCH_FILES:-2000}
files_large=${BENCH_FILES_LARGE:-20000}
rounds=${BENCH_ROUNDS:-5}

# Median wall time of vestralo over the minimal program's, at most.
read_target=1.3
adopt_target=1.5
# Peak memory may grow with the name list, by at most this much per extra file.
bytes_per_file_target=256

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus() { python3 "$here/make_corpus.py" --count "$2" --mix "$1" "$3"; }

corpus read "$files" "$work/read"
corpus adopt "$files" "$work/pristine"
cp -a "$work/pristine" "$work/adopt"
cp -a "$work/pristine" "$work/adopt-minimal"

# Both programs must do the same work, or the comparison means nothing: a read run leaves the
# corpus as it was, and an adopt run rewrites the headers exactly as the minimal program does.
(cd "$work/read" && "$vestralo" >/dev/null && "$minimal" >/dev/null)
corpus read "$files" "$work/read-fresh"
diff -r "$work/read" "$work/read-fresh"
(cd "$work/adopt" && "$vestralo" >/dev/null)
(cd "$work/adopt-minimal" && "$minimal" >/dev/null)
diff -r "$work/adopt" "$work/adopt-minimal"
if diff -rq "$work/adopt" "$work/pristine" >/dev/null; then
  echo "run.sh: the adopt run rewrote nothing" >&2
  exit 1
fi

# hyperfine times all runs of one command before the next, so a burst of load from elsewhere on
# the machine would fall on one program only: short rounds, in alternating order, spread it.
time_mix() {  # mix, directory, hyperfine options
  local mix=$1 directory=$2 round
  local -a first=(-n vestralo "$vestralo") second=(-n minimal "$minimal")
  shift 2
  for ((round = 1; round <= rounds; round++)); do
    (cd "$directory" && hyperfine -N --warmup 2 --runs 10 "$@" \
      --export-json "$work/$mix-$round.json" "${first[@]}" "${second[@]}")
    local -a swap=("${first[@]}")
    first=("${second[@]}")
    second=("${swap[@]}")
  done
}

# The median of every timed run of the named program over the rounds of a mix, in seconds.
median() {
  jq -s --arg name "$2" '[.[].results[] | select(.command == $name) | .times[]] | sort
    | if length % 2 == 1 then .[length / 2 | floor]
      else (.[length / 2 - 1] + .[length / 2]) / 2 end' "$work/$1"-*.json
}

failed=0
check_ratio() {  # mix, target
  local v m figures
  v=$(median "$1" vestralo)
  m=$(median "$1" minimal)
  figures=$(jq -rn --argjson v "$v" --argjson m "$m" '"vestralo \($v * 1e4 | round / 10) ms, " +
    "minimal \($m * 1e4 | round / 10) ms, ratio \($v / $m * 1e3 | round / 1e3)"')
  if jq -en --argjson v "$v" --argjson m "$m" --argjson t "$2" '$v / $m <= $t' >/dev/null; then
    echo "$1 mix, $files files, median: $figures (target <= $2): met"
  else
    echo "$1 mix, $files files, median: $figures (target <= $2): MISSED"
    failed=1
  fi
}

echo "== read mix: $files files, nothing written"
time_mix read "$work/read"

# The copy that restores the headers runs before each timed run, outside its time.
echo "== adopt mix: $files files, every header rewritten"
time_mix adopt "$work/adopt" --prepare "cp -a $work/pristine/. $work/adopt/"

echo "== peak memory (maximum resident set size), read mix"
corpus read "$files_large" "$work/read-large"
peak_kib() { (cd "$1" && /usr/bin/time -f %M -o "$work/peak" "$2" >/dev/null) && cat "$work/peak"; }
small_kib=$(peak_kib "$work/read" "$vestralo")
large_kib=$(peak_kib "$work/read-large" "$vestralo")
printf '%-10s %10s %10s\n' program "$files files" "$files_large files"
printf '%-10s %7s KiB %7s KiB\n' vestralo "$small_kib" "$large_kib" \
  minimal "$(peak_kib "$work/read" "$minimal")" "$(peak_kib "$work/read-large" "$minimal")"

echo
check_ratio read "$read_target"
check_ratio adopt "$adopt_target"
growth=$(((large_kib - small_kib) * 1024 / (files_large - files)))
if ((growth <= bytes_per_file_target)); then
  echo "peak memory growth: $growth bytes per extra file (target <= $bytes_per_file_target): met"
else
  echo "peak memory growth: $growth bytes per extra file (target <= $bytes_per_file_target): MISSED"
  failed=1
fi
exit "$failed"
