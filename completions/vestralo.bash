# Bash completion for vestralo: its host options, the files after --journal and --undo, the
# directories after -C, and the switches of the command text. The lists below are the usage's
# (vestralo --help); the tests check that the two agree.

_vestralo() {
  # The options that take no argument, those that take a file and those that take a directory,
  # and the switches.
  local -a plain=(-h --help '-?' --version -n --dry-run --verify -r --recursive -k --keep-going
    --json --summary --)
  local -a file_options=(--journal --undo)
  local -a directory_options=(-C --directory)
  local -a switches=(/F= /D= /H '/?')

  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  # Bash splits "--journal=FILE" and "/F=PATTERN" at the "=": the option is the word before it.
  local joined=
  if [[ $cur == = ]]; then
    joined=$prev
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    joined=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local -a found=()
  local word
  local takes=
  for word in "${file_options[@]}"; do [[ $prev == "$word" ]] && takes=file; done
  for word in "${directory_options[@]}"; do [[ $prev == "$word" ]] && takes=directory; done
  case ${joined^^} in
    --JOURNAL | --UNDO | /F) takes=file ;;
    --DIRECTORY) takes=directory ;;
    ?*) takes=nothing ;;
  esac
  if [[ $takes == file ]]; then
    mapfile -t found < <(compgen -f -- "$cur")
    compopt -o filenames
  elif [[ $takes == directory ]]; then
    mapfile -t found < <(compgen -d -- "$cur")
    compopt -o filenames
  elif [[ -z $takes ]]; then
    if [[ $cur != /* ]]; then
      for word in "${plain[@]}" "${file_options[@]}" "${directory_options[@]}" --directory=; do
        [[ $word == "$cur"* ]] && found+=("$word")
      done
    fi
    if [[ $cur != -* ]]; then
      for word in "${switches[@]}"; do
        [[ $word == "${cur^^}"* ]] && found+=("$word")
      done
    fi
    # A switch or option that ends with "=" takes its value in the same word.
    if ((${#found[@]} == 1)) && [[ ${found[0]} == *= ]]; then compopt -o nospace; fi
  fi
  COMPREPLY=("${found[@]}")
}

complete -F _vestralo vestralo
