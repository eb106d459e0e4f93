#!/usr/bin/env bash
# Times vestralo against bench_minimal (the least I/O that the same run takes, with the same
# mandated open) on generated corpora on a disk-backed directory, warm (read whole and checked
# resident by bench_evict --warm before every timed run)
# and cold (evicted and checked by bench_evict before every timed run), read mix and adopt mix,
# side by side with bench_minimal's read-ahead variants; then the time per file up to a large
# directory, and the peak memory. Exits 1 when a target is missed. Builds nothing:
#   bench/run.sh [VESTRALO [BENCH_MINIMAL [BENCH_EVICT]]]
# defaults to build/bench/vestralo, build/bench/bench/bench_minimal and bench_evict. The
# environment changes what is run (defaults in brackets):
#   BENCH_SIZES [2000 8000]       files per corpus, each timed warm and cold on both mixes
#   BENCH_LARGE [100000]          the largest directory of the per-file time and memory checks
#   BENCH_ROUNDS [3]              rounds of BENCH_RUNS [5] timed runs of each program
#   BENCH_MECHANISMS [fadvise advise adaptive readahead thread uring adviser], BENCH_DEPTHS [8 32 128]
#                                 the read-ahead variants of bench_minimal ("" for none)
#   BENCH_BEFORE                  an earlier vestralo, timed beside and the cold target's yardstick
#   BENCH_DIR [build/bench]       where the corpora go (a temporary directory, removed at the end)
#   BENCH_CPUS                    a taskset(1) CPU list that every timed program runs on
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vestralo=$(realpath "${1:-$here/../build/bench/vestralo}")
minimal=$(realpath "${2:-$here/../build/bench/bench/bench_minimal}")
evict=$(realpath "${3:-$here/../build/bench/bench/bench_evict}")
read -ra sizes <<<"${BENCH_SIZES:-2000 8000}"
large=${BENCH_LARGE:-100000}
rounds=${BENCH_ROUNDS:-3}
runs=${BENCH_RUNS:-5}
read -ra mechanisms <<<"${BENCH_MECHANISMS-fadvise advise adaptive readahead thread uring adviser}"
read -ra depths <<<"${BENCH_DEPTHS:-8 32 128}"
before=${BENCH_BEFORE:+$(realpath "$BENCH_BEFORE")}
# Every timed program on the same CPUs: on a shared host one virtual CPU can run a third slower
# than another, and a program's runs would otherwise land on fast and slow ones by chance.
pin=${BENCH_CPUS:+taskset -c $BENCH_CPUS }

# Warm: median wall time of vestralo over bench_minimal's, at most.
warm_read_target=1.1
warm_adopt_target=1.1
# Cold: median wall time of vestralo over the earlier vestralo's (BENCH_BEFORE), at most: no
# slower than the program before the change.
cold_target=1.0
# Time per file of the largest directory over that of the smallest, at most.
linear_target=1.25
# Peak memory may grow with the name list, by at most this much per extra file.
bytes_per_file_target=256

# shellcheck source=bench/work_dir.sh
. "$here/work_dir.sh"
make_work_dir run.sh corpora
corpus() { python3 "$here/make_corpus.py" --count "$2" --mix "$1" "$3"; }

# The programs timed, as hyperfine names and command lines.
names=(vestralo minimal)
commands=("$pin$vestralo" "$pin$minimal")
if [[ -n $before ]]; then
  names+=(before)
  commands+=("$pin$before")
fi
for mechanism in "${mechanisms[@]}"; do
  for depth in "${depths[@]}"; do
    names+=("$mechanism-$depth")
    commands+=("$pin$minimal -m $mechanism -k $depth")
  done
done

# Eviction must be real, or a cold figure is a warm one: the check has to see the pages of a
# file just read, and see none of them after the eviction (bench_evict fails on any).
check_evict() {
  cat "$1"/* >/dev/null
  local -a resident
  read -ra resident < <("$evict" --count "$1")
  if ((resident[0] == 0)); then
    echo "run.sh: mincore sees no page of files just read; cold runs cannot be checked" >&2
    exit 1
  fi
  "$evict" "$1"
}

# Every program must do the same work, or the comparison means nothing: a read run leaves the
# corpus as it was and prints what minimal prints, and an adopt run rewrites the headers as
# minimal does.
check_same_work() {  # files
  local dir=$work/check i
  corpus read "$1" "$dir/read"
  corpus read "$1" "$dir/read-fresh"
  corpus adopt "$1" "$dir/pristine"
  (cd "$dir/read" && "$minimal" >"$dir/read.out")
  for i in "${!names[@]}"; do
    cp -a "$dir/pristine" "$dir/adopt-$i"
    # shellcheck disable=SC2086 # the command line is split into its words on purpose
    (cd "$dir/read" && ${commands[i]} >"$dir/out")
    # shellcheck disable=SC2086
    (cd "$dir/adopt-$i" && ${commands[i]} >/dev/null)
    [[ ${names[i]} == vestralo || ${names[i]} == before ]] || cmp "$dir/out" "$dir/read.out"
    diff -r "$dir/read" "$dir/read-fresh"
  done
  for i in "${!names[@]}"; do diff -r "$dir/adopt-$i" "$dir/adopt-1"; done
  if diff -rq "$dir/adopt-1" "$dir/pristine" >/dev/null; then
    echo "run.sh: the adopt run rewrote nothing" >&2
    exit 1
  fi
  check_evict "$dir/read"
  rm -rf "$dir"
}

# hyperfine times all runs of one command before the next, so a burst of load from elsewhere on
# the machine would fall on one program only: short rounds, each in the other order, spread it.
time_set() {  # label, directory, prepare command or "", names... (indices into names/commands)
  local label=$1 directory=$2 prepare=$3 round i
  shift 3
  local -a order=("$@") arguments
  for ((round = 1; round <= rounds; round++)); do
    arguments=()
    for i in "${order[@]}"; do arguments+=(-n "${names[i]}" "${commands[i]}"); done
    if [[ -n $prepare ]]; then arguments+=(--prepare "$prepare"); fi
    (cd "$directory" && hyperfine -N --style none --warmup 1 --runs "$runs" \
      --export-json "$work/$label-$round.json" "${arguments[@]}" >/dev/null)
    local -a reversed=()
    for ((i = ${#order[@]} - 1; i >= 0; i--)); do reversed+=("${order[i]}"); done
    order=("${reversed[@]}")
  done
}

# The median of every timed run of the named program over the rounds of a set, in seconds.
median() {
  jq -s --arg name "$2" '[.[].results[] | select(.command == $name) | .times[]] | sort
    | if length % 2 == 1 then .[length / 2 | floor]
      else (.[length / 2 - 1] + .[length / 2]) / 2 end' "$work/$1"-*.json
}
ms() { jq -rn --argjson s "$1" '$s * 1e4 | round / 10'; }
ratio() { jq -rn --argjson a "$1" --argjson b "$2" '$a / $b * 100 | round / 100'; }

# One table row per program of a mix and a size: warm and cold medians, each over minimal's.
report() {  # mix, files
  local mix=$1 files=$2 name warm cold warm_minimal cold_minimal
  warm_minimal=$(median "$mix-$files-warm" minimal)
  cold_minimal=$(median "$mix-$files-cold" minimal)
  printf '%-6s %6s  %-15s %9s %6s %9s %6s\n' mix files program "warm ms" "/min" "cold ms" "/min"
  for name in "${names[@]}"; do
    warm=$(median "$mix-$files-warm" "$name")
    cold=$(median "$mix-$files-cold" "$name")
    printf '%-6s %6s  %-15s %9s %6s %9s %6s\n' "$mix" "$files" "$name" "$(ms "$warm")" \
      "$(ratio "$warm" "$warm_minimal")" "$(ms "$cold")" "$(ratio "$cold" "$cold_minimal")"
  done
  echo
}

failed=0
verdict() {  # what, figure, target
  if jq -en --argjson f "$2" --argjson t "$3" '$f <= $t' >/dev/null; then
    echo "$1: $2 (target <= $3): met"
  else
    echo "$1: $2 (target <= $3): MISSED"
    failed=1
  fi
}

check_same_work 200
all=("${!names[@]}")
for files in "${sizes[@]}"; do
  corpus read "$files" "$work/read-$files"
  corpus adopt "$files" "$work/pristine-$files"
  cp -a "$work/pristine-$files" "$work/adopt-$files"
  restore="python3 $here/make_corpus.py --restore $work/pristine-$files $work/adopt-$files"
  warm_read="$evict --warm $work/read-$files"
  warm_adopt="sh -c '$restore && $evict --warm $work/adopt-$files'"
  cold_read="$evict $work/read-$files"
  cold_adopt="sh -c '$restore && $evict $work/adopt-$files'"
  echo "== $files files: read mix warm, cold; adopt mix warm, cold"
  time_set "read-$files-warm" "$work/read-$files" "$warm_read" "${all[@]}"
  time_set "read-$files-cold" "$work/read-$files" "$cold_read" "${all[@]}"
  time_set "adopt-$files-warm" "$work/adopt-$files" "$warm_adopt" "${all[@]}"
  time_set "adopt-$files-cold" "$work/adopt-$files" "$cold_adopt" "${all[@]}"
  report read "$files"
  report adopt "$files"
  rm -rf "$work/read-$files" "$work/adopt-$files" "$work/pristine-$files"
done

# Time per file and peak memory, read mix, warm, from the smallest size to the large one.
echo "== read mix, warm: time per file and peak memory (maximum resident set size)"
small=${sizes[0]}
declare -A per_file peak
printf '%-9s %7s  %10s %12s  %10s %12s\n' files "" "vestralo" "" "minimal" ""
for files in "$small" "$large"; do
  corpus read "$files" "$work/read-$files"
  time_set "linear-$files" "$work/read-$files" "$evict --warm $work/read-$files" 0 1
  for name in vestralo minimal; do
    per_file[$name-$files]=$(jq -rn --argjson s "$(median "linear-$files" "$name")" \
      --argjson n "$files" '$s / $n * 1e7 | round / 10')
  done
  for i in 0 1; do
    (cd "$work/read-$files" && /usr/bin/time -f %M -o "$work/peak" ${commands[i]} >/dev/null)
    peak[${names[i]}-$files]=$(cat "$work/peak")
  done
  printf '%-9s %7s  %7s us %8s KiB  %7s us %8s KiB\n' "$files" "per file" \
    "${per_file[vestralo-$files]}" "${peak[vestralo-$files]}" \
    "${per_file[minimal-$files]}" "${peak[minimal-$files]}"
  rm -rf "$work/read-$files"
done
echo

for files in "${sizes[@]}"; do
  verdict "warm read mix, $files files, vestralo / minimal" \
    "$(ratio "$(median "read-$files-warm" vestralo)" "$(median "read-$files-warm" minimal)")" \
    "$warm_read_target"
  verdict "warm adopt mix, $files files, vestralo / minimal" \
    "$(ratio "$(median "adopt-$files-warm" vestralo)" "$(median "adopt-$files-warm" minimal)")" \
    "$warm_adopt_target"
  if [[ -n $before ]]; then
    for mix in read adopt; do
      verdict "cold $mix mix, $files files, vestralo / before" \
        "$(ratio "$(median "$mix-$files-cold" vestralo)" "$(median "$mix-$files-cold" before)")" \
        "$cold_target"
    done
  fi
done
verdict "time per file, $large files over $small files" \
  "$(ratio "${per_file[vestralo-$large]}" "${per_file[vestralo-$small]}")" "$linear_target"
verdict "peak memory growth, bytes per extra file" \
  "$(((peak[vestralo-$large] - peak[vestralo-$small]) * 1024 / (large - small)))" \
  "$bytes_per_file_target"
exit "$failed"
