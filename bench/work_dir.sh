# Sourced by the benchmark scripts: `work` becomes a new directory below BENCH_DIR (default
# build/bench), removed when the script exits. Cold means that every read waits for the device,
# and a directory in memory cannot be cold: one there ends the script.
#   make_work_dir SCRIPT PREFIX
make_work_dir() {
  mkdir -p "${BENCH_DIR:-$here/../build/bench}"
  work=$(mktemp -d "${BENCH_DIR:-$here/../build/bench}/$2.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  case $(stat -f -c %T "$work") in
    tmpfs | ramfs)
      echo "$1: $work is in memory; set BENCH_DIR to a directory on a disk" >&2
      exit 1
      ;;
  esac
}
