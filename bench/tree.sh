#!/usr/bin/env bash
# Times a recursive run over a tree beside a run over one flat directory of the same files, warm
# and cold, and measures the peak memory of a run over a tree of many directories against one of
# few. Exits 1 when a target is missed. Builds nothing:
#   bench/tree.sh [VESTRALO [BENCH_EVICT]]
# defaults to build/bench/vestralo and build/bench/bench/bench_evict. The environment changes
# what is run (defaults in brackets):
#   BENCH_TREE_FILES [4000]   files of the flat directory, and of each tree
#   BENCH_ROUNDS [3]          rounds of BENCH_RUNS [5] timed runs of each layout
#   BENCH_DIR [build/bench]   where the corpora go (a temporary directory, removed at the end)
#   BENCH_CPUS                a taskset(1) CPU list that every timed program runs on
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vestralo=$(realpath "${1:-$here/../build/bench/vestralo}")
evict=$(realpath "${2:-$here/../build/bench/bench/bench_evict}")
files=${BENCH_TREE_FILES:-4000}
rounds=${BENCH_ROUNDS:-3}
runs=${BENCH_RUNS:-5}
pin=${BENCH_CPUS:+taskset -c $BENCH_CPUS }

# Time per file of a tree over that of the flat directory, warm and cold, at most.
tree_target=1.1
# Peak memory of the 10 000-directory tree over that of the 10-directory one, at most.
memory_target=1.1

# shellcheck source=bench/work_dir.sh
. "$here/work_dir.sh"
make_work_dir tree.sh trees

# The flat directory, and trees of the same files (copies, each with one name): LAYOUT is
# DIRECTORIESxFILES, the files dealt out in their order.
python3 "$here/make_corpus.py" --count "$files" --mix read "$work/flat" >/dev/null
layouts=(100x40 2000x2)
for layout in "${layouts[@]}"; do
  python3 - "$work/flat" "$work/$layout" "${layout%x*}" <<'PY'
import os, shutil, sys
flat, tree, directories = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = sorted(os.listdir(flat))
per = len(names) // directories
for d in range(directories):
    target = os.path.join(tree, "D%04d" % d)
    os.makedirs(target)
    for name in names[d * per:(d + 1) * per]:
        shutil.copyfile(os.path.join(flat, name), os.path.join(target, name))
PY
done

# Every directory of a layout, for bench_evict, which takes one at a time.
each_directory() { find "$1" -type d -exec "$evict" $2 {} \; >/dev/null; }
export -f each_directory
export evict

# Median wall time in ms of the run over the layout, warm or cold.
median_ms() {
  local layout=$1 state=$2 json="$work/$1-$2.json" prepare
  if [[ $state == warm ]]; then prepare="each_directory $work/$layout --warm"; else
    prepare="each_directory $work/$layout"; fi
  local -a times=()
  for ((round = 0; round < rounds; ++round)); do
    hyperfine --style none --shell bash --runs "$runs" --prepare "$prepare" \
      --export-json "$json" "$pin$vestralo -C $work/$layout -r -n" >/dev/null 2>&1
    mapfile -t -O "${#times[@]}" times < <(jq '.results[0].times[]' "$json")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{t[NR] = $1} END {printf "%.1f", t[int((NR + 1) / 2)] * 1000}'
}

# Arithmetic and comparisons of decimal figures.
calc() { awk "BEGIN {printf \"%.4f\", $1}"; }
over() { awk "BEGIN {exit !($1 > $2)}"; }

failed=0
printf '%-10s %-5s %10s %10s %8s\n' layout state "ms" "us/file" "/flat"
for state in warm cold; do
  flat_ms=$(median_ms flat "$state")
  printf '%-10s %-5s %10s %10.1f %8s\n' flat "$state" "$flat_ms" \
    "$(calc "$flat_ms * 1000 / $files")" 1.00
  for layout in "${layouts[@]}"; do
    ms=$(median_ms "$layout" "$state")
    ratio=$(calc "$ms / $flat_ms")
    printf '%-10s %-5s %10s %10.1f %8.2f\n' "$layout" "$state" "$ms" \
      "$(calc "$ms * 1000 / $files")" "$ratio"
    if over "$ratio" "$tree_target"; then
      echo "tree.sh: $layout $state: $ratio times the flat directory's time, over $tree_target" >&2
      failed=1
    fi
  done
done

# Peak memory: a tree of 10 directories and one of 100 directories of 100 (10 100 in all), two
# small files in each.
python3 - "$work/few" "$work/many" <<'PY'
import os, sys
def tree(root, directories):
    for directory in directories:
        path = os.path.join(root, directory)
        os.makedirs(path)
        for name in ("A.FAX", "B.FAX"):
            with open(os.path.join(path, name), "wb") as f:
                f.write(b"m" * 14 + b"\x02" + b"m" * 25)
tree(sys.argv[1], ["Y%03d" % t for t in range(10)])
tree(sys.argv[2], ["Y%03d/M%03d" % (t, m) for t in range(100) for m in range(100)])
PY
peak_kib() { /usr/bin/time -f %M "$vestralo" -C "$1" -r -n 2>&1 >/dev/null | tail -1; }
few=$(peak_kib "$work/few")
many=$(peak_kib "$work/many")
ratio=$(calc "$many / $few")
printf 'peak memory: 10 directories %s KiB, 10 100 directories %s KiB, %.2f times\n' "$few" "$many" "$ratio"
if over "$ratio" "$memory_target"; then
  echo "tree.sh: the 10 100-directory tree takes $ratio times the memory, over $memory_target" >&2
  failed=1
fi
exit "$failed"
