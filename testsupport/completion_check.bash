# SPDX-License-Identifier: MIT
# The harness of the completion tests (completions/*_test.bash), sourced by each:
#   source testsupport/completion_check.bash SCRIPT FUNCTION
# loads Debian's bash-completion helpers and the completion SCRIPT, moves into a new folder
# holding story.tpl, letter.tpl, notes.txt, letter.grammar and a folder drafts, and defines
#   check LINE EXPECTED   completes LINE as typed (the cursor at its end) with FUNCTION and
#                         compares the offers, in order, with EXPECTED (separated by blanks)
#   finish                exits 1 when any check failed
set -uo pipefail
helpers=/usr/share/bash-completion/bash_completion
[ -f "$helpers" ] || { echo "missing $helpers: apt-get install bash-completion" >&2; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$1"
completion_function=$2
# Outside a real completion compopt refuses; what it would set is not checked here.
compopt() { :; }
# shellcheck source=completion_common.bash
source "$(dirname "${BASH_SOURCE[0]}")/completion_common.bash"

check() {
  local line=$1 expected=$2
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$completion_function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" \
    "${COMP_WORDS[COMP_CWORD - 1]}"
  report "$line" "${COMPREPLY[*]}" "$expected"
}
