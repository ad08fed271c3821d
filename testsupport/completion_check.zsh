# SPDX-License-Identifier: MIT
# The harness of the zsh completion tests (completions/zsh/*_test.zsh), sourced by each:
#   source testsupport/completion_check.zsh COMMAND
# starts an interactive zsh on a pseudo-terminal with compinit and the completions of
# completions/zsh, in a new folder holding story.tpl, letter.tpl, notes.txt, letter.grammar
# and a folder drafts, and defines
#   check LINE EXPECTED   types LINE, completes it at its end as Tab would, and compares the
#                         words offered, sorted, with EXPECTED (separated by blanks)
#   finish                exits 1 when any check failed
zmodload zsh/zpty || exit 1
completions=${${(%):-%x}:A:h:h}/completions/zsh
command=$1

folder=$(mktemp -d)
trap 'zpty -d tarv_zsh 2>/dev/null; rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch story.tpl letter.tpl notes.txt letter.grammar
mkdir drafts

# Reads what the shell wrote until $1 appears (a guard, not a timing: 30 seconds without it
# means the completion hangs); the text goes to $2.
read_until() {
  local chunk text= tries=0
  while [[ $text != *$1* ]]; do
    if zpty -rt tarv_zsh chunk; then
      text+=$chunk
    else
      (( ++tries > 3000 )) && { print -r -- "no $1 from zsh; it wrote: $text"; exit 1 }
      sleep 0.01
    fi
  done
  typeset -g $2=$text
}

# The markers are printed, never typed, so the shell's echo of a typed line holds none.
TERM=vt100 zpty tarv_zsh zsh -f -i
zpty -w tarv_zsh "PS1= RPS1= fpath=(${(q)completions} \$fpath)"
zpty -w tarv_zsh 'autoload -Uz compinit && compinit -u -D'
# Each word a completion adds is written between markers as well.
zpty -w tarv_zsh 'compadd() {
  if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
  local -a found; builtin compadd -A found "$@"; local m
  for m in $found; do print -rn -- "<w>$m</w>"; done
  builtin compadd "$@"
}'
zpty -w tarv_zsh 'completed() { _main_complete; print -n "<do""ne>" }'
zpty -w tarv_zsh 'zle -C completed complete-word completed; bindkey "^T" completed'
zpty -w tarv_zsh "print '<rea''dy>'"
read_until '<ready>' started

failures=0
check() {
  local line=$1 expected=$2 out
  zpty -n -w tarv_zsh "$line"$'\x14'
  read_until '<done>' out
  zpty -n -w tarv_zsh $'\x05\x15'  # to the end of the line, then delete it
  local -a words=(${(s: :)${(j: :)${(@)${(M)${(s:</w>:)out}:#*<w>*}##*<w>}}})
  local got=${(j: :)${(ou)words}}
  expected=${(j: :)${(ou)${(s: :)expected}}}
  if [[ $got == "$expected" ]]; then
    printf 'ok      %-32s -> %s\n' "'$line'" "$got"
  else
    printf 'FAILED  %-32s -> %s\n        expected %s\n' "'$line'" "$got" "$expected"
    (( failures++ ))
  fi
}

finish() {
  (( failures == 0 )) || { print "$failures completion check(s) failed"; exit 1 }
}
