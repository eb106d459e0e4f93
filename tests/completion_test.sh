#!/usr/bin/env bash
# The shell completions against the program's own usage: installed where each shell looks, the
# bash one loaded by bash-completion as Tab loads it and asked to complete partial words, and
# every option and switch that vestralo --help lists known to all three, with the argument the
# usage gives it.
#
#   tests/completion_test.sh VESTRALO BUILD_DIR
set -euo pipefail
program=$1
build=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# Installed as cmake --install puts them, in a prefix of the test's own.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
share=$work/prefix/share
bash_script=$share/bash-completion/completions/vestralo
zsh_script=$share/zsh/vendor-completions/_vestralo
fish_script=$share/fish/vendor_completions.d/vestralo.fish
for script in "$bash_script" "$zsh_script" "$fish_script"; do
  [[ -f $script ]] || fail "not installed: ${script#"$work/prefix/"}"
done

# The usage's options: "NAMES [ARGUMENT]" per line, names split at ", ".
usage=$("$program" --help)
mapfile -t option_lines < <(sed -n '/^Options:$/,/^Switches:$/p' <<<"$usage" |
  sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)*\)\( \(FILE\|DIR\)\)\{0,1\}  .*/\1\3/p')
mapfile -t switch_lines < <(sed -n '/^Switches:$/,/^$/p' <<<"$usage" | sed -n 's/^  \(\/[^ ]*\(, \/[^ ]*\)*\)  .*/\1/p')
((${#option_lines[@]} >= 8)) || fail "read only ${#option_lines[@]} option lines from --help"

# A directory to complete in: one file and one directory that the partial words pick out.
mkdir "$work/here" "$work/here/subdir"
touch "$work/here/journal.txt"

# What the bash completion offers for the words (the last one the partial word), loaded as
# bash-completion loads it on the first Tab: from XDG_DATA_DIRS, by the command's name.
complete_words() {
  (cd "$work/here" && XDG_DATA_DIRS=$share bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion vestralo || exit 3
    [[ $1 == load ]] && { complete -p vestralo; exit; }
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _vestralo vestralo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "
  ' bash "$@")
}

loaded=$(complete_words load) || fail "bash-completion did not load the completion"
[[ $loaded == "complete -F _vestralo vestralo" ]] || fail "complete -p vestralo gives '$loaded'"

# word list | what the completion offers
while IFS='|' read -r words expected; do
  read -ra list <<<"$words"
  [[ $words == *' ' ]] && list+=("")
  got=$(complete_words "${list[@]}")
  [[ $got == "$expected" ]] || fail "completing '$words' gives '$got', not '$expected'"
done <<'CASES'
vestralo --ver|--verify --version
vestralo --dr|--dry-run
vestralo --journal j|journal.txt
vestralo --undo |journal.txt subdir
vestralo --journal = j|journal.txt
vestralo -C s|subdir
vestralo --directory = |subdir
vestralo -n /f|/F=
vestralo /F = jo|journal.txt
vestralo /d|/D=
vestralo /D = |
vestralo /x|
vestralo --x|
CASES

# Every option of the usage: offered for "-", and its argument completed as the usage says.
offered=" $(complete_words vestralo -) "
for line in "${option_lines[@]}"; do
  argument=${line##* }
  [[ $argument == FILE || $argument == DIR ]] || argument=
  names=${line% "$argument"}
  IFS=', ' read -ra names <<<"${names//, / }"
  for name in "${names[@]}"; do
    [[ $offered == *" $name "* ]] || fail "bash does not offer $name"
    case $argument in
      FILE) expected=journal.txt ;;
      DIR) expected=subdir ;;
      *) expected= ;;
    esac
    if [[ -n $argument ]]; then
      got=$(complete_words vestralo "$name" "${expected:0:2}")
      [[ $got == "$expected" ]] || fail "bash completes $name ${expected:0:2} as '$got'"
    fi
    # zsh and fish name each option in their own syntax.
    # (zsh quotes the "?" of "-?".)
    grep -qF -- "${name/\?/\\?}" "$zsh_script" || [[ $name == -- ]] || fail "zsh lacks $name"
    case $name in
      --) ;;
      --*) grep -qE -- "-l ${name#--}( |$)" "$fish_script" || fail "fish lacks $name" ;;
      -\?) grep -qF -- "-o '?'" "$fish_script" || fail "fish lacks $name" ;;
      -*) grep -qE -- "-s ${name#-}( |$)" "$fish_script" || fail "fish lacks $name" ;;
    esac
  done
done
# Nothing the usage does not list is offered (--directory= is --directory's joined form).
for name in $offered; do
  [[ $name == --directory= ]] && continue
  grep -qE -- "^  (-[^ ]*, )*$(printf '%s' "$name" | sed 's/[?]/\\?/')(,| |$)" <<<"$usage" ||
    fail "bash offers $name, which --help does not list"
done

# The switches of the usage, offered for "/".
switches=" $(complete_words vestralo /) "
for line in "${switch_lines[@]}"; do
  IFS=', ' read -ra forms <<<"${line//, / }"
  for form in "${forms[@]}"; do
    form=${form%%=*}
    [[ $form == "${forms[0]%%=*}" && ${forms[0]} == *=* ]] && form+="="
    [[ $switches == *" $form "* ]] || fail "bash does not offer the switch $form"
    grep -qF -- "${form%=}" "$zsh_script" || fail "zsh lacks the switch $form"
    [[ $form == "/?" ]] || grep -qF -- "$form" "$fish_script" || fail "fish lacks the switch $form"
  done
done

if ((failures)); then
  echo "$failures completion checks failed" >&2
  exit 1
fi
echo "the completions agree with vestralo --help"
