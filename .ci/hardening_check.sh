#!/usr/bin/env bash
# Checks a built program's hardening with hardening-check.
#
#   bash .ci/hardening_check.sh PROGRAM
#
# Control-flow protection is checked only where the C library's start files carry its marking.
# The linker marks a program only when every object it links is marked, so where the start
# files are not (Debian 12, whose own /usr/bin/ls fails the check too), no program can pass it
# however it was compiled. hardening-check looks for the x86-64 marking only, so elsewhere the
# check is left out as well.
set -euo pipefail
program=$1
options=()
start_files=$(c++ -print-file-name=Scrt1.o)
if ! readelf -n "$start_files" | grep -q 'x86 feature: IBT, SHSTK'; then
  options+=(--nocfprotection)
fi
hardening-check "${options[@]}" "$program"
