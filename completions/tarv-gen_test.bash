#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv-gen into bash with Debian's bash-completion helpers and checks what
# it offers for partial command lines, in a folder of a few files.
#   bash completions/tarv-gen_test.bash
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
helpers=/usr/share/bash-completion/bash_completion
[ -f "$helpers" ] || { echo "missing $helpers: apt-get install bash-completion" >&2; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=tarv-gen
source "$here/tarv-gen"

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
  # compopt works only inside a real completion; its complaint here is noise.
  _tarv_gen tarv-gen "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  local got="${COMPREPLY[*]}"
  if [ "$got" = "$expected" ]; then
    printf 'ok      %-32s -> %s\n' "'$line'" "$got"
  else
    printf 'FAILED  %-32s -> %s\n        expected %s\n' "'$line'" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

check 'tarv-gen --se'              '--seed= --separator='
check 'tarv-gen --j'               '--jobs= --jsonl'
check 'tarv-gen --max'             '--max-expansions= --max-bytes='
# The one argument: template files, and folders to look in.
check 'tarv-gen --count=3 '        'letter.tpl story.tpl drafts'
check 'tarv-gen st'                'story.tpl'
check 'tarv-gen -'                 '- --seed= --count= --first= --jobs= --separator= -0 --null --jsonl --print-seed --watch --max-expansions= --max-bytes= --help --version'
# A value of the user's own has nothing to complete.
check 'tarv-gen --seed '           ''
check 'tarv-gen --seed=4'          ''

[ "$failures" -eq 0 ] || { echo "$failures completion check(s) failed"; exit 1; }
