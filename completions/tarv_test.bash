#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv into bash with Debian's bash-completion helpers and checks what it
# offers for partial command lines, in a folder of a few files.
#   bash completions/tarv_test.bash
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
helpers=/usr/share/bash-completion/bash_completion
[ -f "$helpers" ] || { echo "missing $helpers: apt-get install bash-completion" >&2; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=tarv
source "$here/tarv"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch story.tpl letter.tpl notes.txt letter.grammar
mkdir drafts

failures=0
# Completes the line as typed (the cursor at its end) and compares the offers, in order.
check() {  # line, expected offers separated by blanks
  local line=$1 expected=$2
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tarv tarv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got="${COMPREPLY[*]}"
  if [ "$got" = "$expected" ]; then
    printf 'ok      %-28s -> %s\n' "'$line'" "$got"
  else
    printf 'FAILED  %-28s -> %s\n        expected %s\n' "'$line'" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

check 'tarv '                 '/h /p /s /t /o /l'
check 'tarv /'                '/h /p /s /t /o /l'
check 'tarv /p /'             '/h /p /s /t /o /l'
# After /t, template files first.
check 'tarv /t '              'letter.tpl story.tpl drafts letter.grammar notes.txt'
check 'tarv /t let'           'letter.tpl letter.grammar'
# The first switch still waiting takes the next value, as in tarv: /t here, not /o.
check 'tarv /o /t '           'letter.tpl story.tpl drafts letter.grammar notes.txt'
check 'tarv /o /s /t x.tpl n' 'notes.txt'
check 'tarv /l '              'drafts letter.grammar letter.tpl notes.txt story.tpl'
check 'tarv /t story.tpl /o out.txt /l log.txt ' '/h /p /s /t /o /l'
# Nothing waits for a value: a word that is not a switch has nothing to complete.
check 'tarv /t story.tpl n'   ''

[ "$failures" -eq 0 ] || { echo "$failures completion check(s) failed"; exit 1; }
