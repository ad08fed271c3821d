#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv-lint into bash with Debian's bash-completion helpers and checks what
# it offers for partial command lines, in a folder of a few files.
#   bash completions/tarv-lint_test.bash
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
helpers=/usr/share/bash-completion/bash_completion
[ -f "$helpers" ] || { echo "missing $helpers: apt-get install bash-completion" >&2; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=tarv-lint
source "$here/tarv-lint"
# Outside a real completion compopt refuses; what it would set is not checked here.
compopt() { :; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch story.tpl letter.grammar notes.txt
mkdir drafts

failures=0
check() {  # line, expected offers separated by blanks
  local line=$1 expected=$2
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tarv_lint tarv-lint "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got="${COMPREPLY[*]}"
  if [ "$got" = "$expected" ]; then
    printf 'ok      %-28s -> %s\n' "'$line'" "$got"
  else
    printf 'FAILED  %-28s -> %s\n        expected %s\n' "'$line'" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

check 'tarv-lint --'          '--format= --werror --color= --help --version'
check 'tarv-lint --w'         '--werror'
check 'tarv-lint -'           '- --format= --werror --color= --help --version'
check 'tarv-lint --format '   'text json'
check 'tarv-lint --color a'   'auto always'
# Templates and grammars, and folders to look into; other files are not offered.
check 'tarv-lint '            'letter.grammar story.tpl drafts'
check 'tarv-lint --werror s'  'story.tpl'

[ "$failures" -eq 0 ] || { echo "$failures completion check(s) failed"; exit 1; }
