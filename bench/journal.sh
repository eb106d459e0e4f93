#!/usr/bin/env bash
# Times what the journal costs: the adopt mix run with --journal, warm (the corpus read whole
# and checked resident before every timed run), and an undo of a journal of a million lines,
# with its peak memory. Builds nothing:
#   bench/journal.sh [VESTRALO [BENCH_EVICT]]
# defaults to build/bench/vestralo and build/bench/bench/bench_evict. The environment (defaults
# in brackets):
#   BENCH_FILES [2000]        files of the adopt corpus
#   BENCH_LINES [1000000]     lines of the undo's journal, "adopt" and "after" lines in turn
#   BENCH_RUNS [10]           timed runs of each program
#   BENCH_BEFORE              an earlier vestralo, timed beside as "before"
#   BENCH_DIR [build/bench]   where the corpus goes (a temporary directory, removed at the end)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vestralo=$(realpath "${1:-$here/../build/bench/vestralo}")
evict=$(realpath "${2:-$here/../build/bench/bench/bench_evict}")
files=${BENCH_FILES:-2000}
lines=${BENCH_LINES:-1000000}
runs=${BENCH_RUNS:-10}
before=${BENCH_BEFORE:+$(realpath "$BENCH_BEFORE")}

mkdir -p "${BENCH_DIR:-$here/../build/bench}"
# Plain whole paths: an undo obeys no line whose path holds "..".
work=$(realpath "$(mktemp -d "${BENCH_DIR:-$here/../build/bench}/journal.XXXXXX")")
trap 'rm -rf "$work"' EXIT

names=(vestralo)
programs=("$vestralo")
if [[ -n $before ]]; then
  names+=(before)
  programs+=("$before")
fi

python3 "$here/make_corpus.py" --count "$files" --mix adopt "$work/pristine"
cp -a "$work/pristine" "$work/adopt"
restore="python3 $here/make_corpus.py --restore $work/pristine $work/adopt"

echo "== adopt mix, $files files, warm, with --journal (a new journal each run)"
arguments=()
for i in "${!names[@]}"; do
  arguments+=(-n "${names[i]}" "${programs[i]} --journal $work/journal")
done
(cd "$work/adopt" && hyperfine -N --style basic --warmup 1 --runs "$runs" \
  --prepare "sh -c 'rm -f $work/journal && $restore && $evict --warm $work/adopt'" \
  --export-json "$work/adopt.json" "${arguments[@]}" >/dev/null)
jq -r '.results[] | "\(.command): median \(.median * 1e4 | round / 10) ms"' "$work/adopt.json"

# A journal of the second version, which every undo reads and none appends to, whose lines all
# name files that are already back as they were: each line costs the undo its read and one
# open of its file, and the journal's bytes stay as they are from run to run.
sh -c "$restore"
python3 - "$work/pristine" "$work/undo-journal" "$lines" <<'PY'
import os, sys, zlib
directory, journal, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = sorted(os.listdir(directory))
def line(body):
    return body + b" crc=%08X\n" % zlib.crc32(body)
with open(journal, "wb") as out:
    out.write(b"vestralo-journal 2\n")
    for i in range(count // 2):
        path = os.path.join(directory, names[i % len(names)])
        info = os.stat(path)
        with open(path, "rb") as f:
            head = f.read(16)
        mtime = b"%d.%09d" % (info.st_mtime_ns // 10**9, info.st_mtime_ns % 10**9)
        ident = b"dev=%d ino=%d" % (info.st_dev, info.st_ino)
        rewrites = [] if head[12:13] in [bytes([c]) for c in b"23456789"] else [b"13:%02X>04" % head[12]]
        rewrites += [b"15:%02X>02" % head[14], b"16:%02X>00" % head[15]]
        out.write(line(b"adopt " + ident + b" size=%d mtime=" % info.st_size + mtime + b" bytes="
                       + b",".join(rewrites) + b" path=" + path.encode()))
        out.write(line(b"after " + ident + b" mtime=" + mtime))
os.chmod(journal, 0o600)
PY
echo "== undo of a journal of $lines lines ($(du -m --apparent-size "$work/undo-journal" | cut -f1) MB), every file already undone"
arguments=()
for i in "${!names[@]}"; do arguments+=(-n "${names[i]}" "${programs[i]} --undo $work/undo-journal"); done
hyperfine -N --style basic --warmup 1 --runs 3 --export-json "$work/undo.json" \
  "${arguments[@]}" >/dev/null
for i in "${!names[@]}"; do
  median=$(jq -r --arg n "${names[i]}" \
    '.results[] | select(.command == $n) | .median * 1e3 | round' "$work/undo.json")
  /usr/bin/time -f %M -o "$work/peak" "${programs[i]}" --undo "$work/undo-journal" >/dev/null
  echo "${names[i]}: median $median ms, peak $(cat "$work/peak") KiB"
done
