#!/usr/bin/env bash
# Runs the access tests (the Access suite of the test program) as an ordinary user, where the
# kernel refuses what the user may not do; as root every permission check passes but the
# program's own. Run it as root after a build: tests/run_unprivileged.sh [BUILD_DIR]
# (default build/debug). It uses the user nobody, a temporary directory of its own, and a file
# and a journal owned by root that nobody may read but not write.
set -euo pipefail
build=$(cd "${1:-build/debug}" && pwd)
tests="$build/tests/vestralo_tests"
user=nobody

if [ "$(id -u)" -ne 0 ]; then
  echo "run_unprivileged.sh: run it as root; it starts the tests as $user" >&2
  exit 1
fi
if ! setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups test -x "$tests"; then
  echo "run_unprivileged.sh: $user cannot run $tests; use a build directory it can read" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 755 "$work/foreign"
head -c 40 /dev/zero | tr '\0' x >"$work/foreign/A.FAX"
chmod 644 "$work/foreign/A.FAX"
printf 'vestralo-journal 2\n' >"$work/foreign/JOURNAL"
chmod 644 "$work/foreign/JOURNAL"
mkdir -m 700 "$work/tmp"
chown "$user:" "$work/tmp"

# Every access test must run: one that skips here has not seen the kernel refuse.
setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
  env TMPDIR="$work/tmp" VESTRALO_FOREIGN_DIR="$work/foreign" \
  "$tests" --gtest_filter='Access.*' | tee "$work/log"
if grep -q '^\[  SKIPPED \]' "$work/log" || ! grep -q '^\[  PASSED  \]' "$work/log"; then
  echo "run_unprivileged.sh: an access test was skipped or none ran" >&2
  exit 1
fi
