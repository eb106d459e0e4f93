#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree as a packager would
# (dpkg-buildpackage, which also runs the tests on the package's own binary), fails on any
# lintian error or warning, installs the package, runs the installed program over a copy of
# samples/ with a journal and checks its report, the files and the manual page, undoes the run
# through the journal and checks that every file is as it was, and removes the package again.
# Needs root (or sudo) for dpkg -i and dpkg -r.
#
#   bash .ci/package_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

program=/usr/bin/vestralo
manual=/usr/share/man/man1/vestralo.1.gz
sudo=
[[ $EUID -eq 0 ]] || sudo=sudo

step() { printf '== %s\n' "$*"; }
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

work=$(mktemp -d)
installed=0
# A failing check must not leave the package on the machine.
cleanup() {
  if [[ $installed -eq 1 ]]; then $sudo dpkg -r vestralo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg-buildpackage writes its results next to the source tree, so the tree is copied first;
# build directories and the repository stay behind.
step "dpkg-buildpackage -us -uc -b"
mkdir "$work/vestralo"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/vestralo" -xf -
(cd "$work/vestralo" && find . -type f | sort) >"$work/tree-before"
(cd "$work/vestralo" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
  {
    tail -n 50 "$work/build.log"
    fail "dpkg-buildpackage failed (the last 50 lines of its log are above)"
  }
grep 'tests passed' "$work/build.log" || true
# What the build adds to the tree must be what .gitignore names, so that git status stays clean
# after a package build in a clone (debian/rules clean removes it all).
added=$(cd "$work/vestralo" && find . -type f | sort | comm -13 "$work/tree-before" - |
  sed 's|^\./||')
if [[ -n $added ]] && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # check-ignore fails when it finds no path ignored; the paths it does not match are the point.
  left=$(git -C "$source" check-ignore --no-index --verbose --non-matching --stdin <<<"$added" |
    awk -F '\t' '$1 == "::" {print $2}' || true)
  [[ -z $left ]] || fail "the package build leaves files that git would show: $left"
fi
package=$(echo "$work"/vestralo_*.deb)
[[ -f $package ]] || fail "expected one vestralo_*.deb, found: $package"
dpkg-deb --info "$package"
dpkg-deb --contents "$package"

step "lintian"
lintian --pedantic --info "$work"/vestralo_*.changes | tee "$work/lintian"
! grep -E '^[EW]: ' "$work/lintian" >/dev/null || fail "lintian reports errors or warnings"

step "dpkg -i $(basename "$package")"
installed=1
$sudo dpkg -i "$package"
[[ -x $program ]] || fail "$program is not installed"
bash .ci/hardening_check.sh "$program"

step "shell completions"
for completion in /usr/share/bash-completion/completions/vestralo \
  /usr/share/zsh/vendor-completions/_vestralo /usr/share/fish/vendor_completions.d/vestralo.fish; do
  [[ -f $completion ]] || fail "$completion is not installed"
done

step "man -w vestralo"
found=$(man -w vestralo)
[[ $found == "$manual" ]] || fail "man -w vestralo gives '$found', not $manual"
warnings=$(zcat "$manual" | groff -man -ww -z 2>&1)
[[ -z $warnings ]] || fail "the installed manual page renders with warnings: $warnings"

step "vestralo over a copy of samples/"
cp -r samples "$work/samples"
status=0
(cd "$work/samples" && "$program" --journal "$work/journal" </dev/null >"$work/report") || status=$?
[[ $status -eq 0 ]] || fail "vestralo exited with $status"
# The report's own bytes: code page 437 (the banner's last byte is E1h), CR LF line ends.
sed 's/v0\.01ss$/v0.01\xe1/; s/$/\r/' >"$work/report.expected" <<'EOF'

 VESTRALO v0.01ss

 Checking *.fax

 Checking FINE2D.FAX
..............
2-D coded Fax, adopting

 Checking LETTER1D.FAX
..............................
 Not a 2-D coded Fax

 Checking MARKED2D.FAX
 2-D coded Fax with 2-D-Header, skipped

 Checking MEMO2D.FAX
..........
2-D coded Fax, adopting

have fun
EOF
cmp "$work/report" "$work/report.expected" ||
  fail "unexpected report: $(diff <(od -c "$work/report.expected") <(od -c "$work/report"))"
# The adopted files change only where the header mark goes (byte 16 is 0 in both, and FINE2D's
# byte 13 holds the digit 7); the 1-D and the marked file keep every byte.
changes() { cmp -l "samples/$1" "$work/samples/$1" | awk '{print $1 ":" $3}' | xargs; }
[[ $(changes FINE2D.FAX) == "15:2" ]] || fail "FINE2D.FAX changed at '$(changes FINE2D.FAX)'"
[[ $(changes memo2d.fax) == "13:4 15:2" ]] || fail "memo2d.fax changed at '$(changes memo2d.fax)'"
cmp samples/LETTER1D.FAX "$work/samples/LETTER1D.FAX" || fail "LETTER1D.FAX changed"
cmp samples/marked2d.fax "$work/samples/marked2d.fax" || fail "marked2d.fax changed"

step "vestralo --undo: every sample as it was"
status=0
"$program" --undo "$work/journal" </dev/null >"$work/undo" || status=$?
[[ $status -eq 0 ]] || fail "vestralo --undo exited with $status"
grep -q '^2 restored, 0 already undone, 0 left alone' "$work/undo" ||
  fail "unexpected undo report: $(cat "$work/undo")"
for file in samples/*; do
  cmp "$file" "$work/$file" || fail "$file differs after the undo"
done

step "dpkg -r vestralo"
$sudo dpkg -r vestralo
installed=0
[[ ! -e $program ]] || fail "$program is still there after dpkg -r"
[[ ! -e $manual ]] || fail "$manual is still there after dpkg -r"

step "package test passed"
