#!/usr/bin/env bash
# Builds the Debian package in a configured and built release build directory, installs it,
# checks that the installed program runs and that its manual page is found, and removes the
# package again. Needs root (dpkg -i), dpkg-dev and file (for the package's dependencies),
# man-db and groff-base.
#
#   bash .ci/package_test.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -d $1 ]]; then
  echo "usage: $0 BUILD_DIR (a configured and built release build)" >&2
  exit 2
fi
build_dir=$(realpath "$1")
program=/usr/bin/vestralo
manual=/usr/share/man/man1/vestralo.1.gz

step() { printf '== %s\n' "$*"; }
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

work=$(mktemp -d)
installed=0
# A failing check must not leave the package on the machine.
cleanup() {
  if [[ $installed -eq 1 ]]; then dpkg -r vestralo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step "cpack -G DEB in $build_dir"
rm -f "$build_dir"/vestralo_*.deb
(cd "$build_dir" && cpack -G DEB)
packages=("$build_dir"/vestralo_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "expected one vestralo_*.deb, found: ${packages[*]}"
package=${packages[0]}
dpkg-deb --info "$package"
dpkg-deb --contents "$package"
depends=$(dpkg-deb --field "$package" Depends)
[[ $depends == *libc6* ]] || fail "the package declares no libc6 dependency (Depends: '$depends')"

step "dpkg -i $(basename "$package")"
installed=1
dpkg -i "$package"
[[ -x $program ]] || fail "$program is not installed"

step "vestralo --version"
"$program" --version >"$work/version"
printf ' VESTRALO v0.01\341\r\n' >"$work/version.expected"
cmp "$work/version" "$work/version.expected" || fail "unexpected --version output: $(od -c "$work/version")"

step "man -w vestralo"
found=$(man -w vestralo)
[[ $found == "$manual" ]] || fail "man -w vestralo gives '$found', not $manual"
warnings=$(zcat "$manual" | groff -man -ww -z 2>&1)
[[ -z $warnings ]] || fail "the installed manual page renders with warnings: $warnings"

step "vestralo in a directory with one 2-D coded file"
mkdir "$work/faxes"
printf 'x%.0s' {1..40} >"$work/faxes/one.fax"
status=0
(cd "$work/faxes" && "$program" </dev/null >"$work/report") || status=$?
tr -d '\r' <"$work/report"
[[ $status -eq 0 ]] || fail "vestralo exited with $status"
grep -q '2-D coded Fax, adopting' "$work/report" || fail "the report does not adopt one.fax"
header=$(od -An -tx1 -j12 -N4 "$work/faxes/one.fax" | tr -d ' \n')
[[ ${header:0:2} == 04 && ${header:4:4} == 0200 ]] ||
  fail "bytes 13, 15 and 16 of one.fax are not 04, 02, 00 (bytes 13-16: $header)"

step "dpkg -r vestralo"
dpkg -r vestralo
installed=0
[[ ! -e $program ]] || fail "$program is still there after dpkg -r"
[[ ! -e $manual ]] || fail "$manual is still there after dpkg -r"

step "package test passed"
