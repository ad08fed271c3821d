# SPDX-License-Identifier: MIT
# The harness of the fish completion tests (completions/fish/*_test.bash), sourced by each:
#   source testsupport/completion_check_fish.bash SCRIPT
# moves into a new folder holding story.tpl, letter.tpl, notes.txt, letter.grammar and a
# folder drafts, and defines
#   check LINE EXPECTED   completes LINE as typed (the cursor at its end) in fish with only
#                         SCRIPT loaded, and compares the offers, in fish's order, with
#                         EXPECTED (separated by blanks)
#   finish                exits 1 when any check failed
set -uo pipefail
command -v fish >/dev/null || { echo "missing fish: apt-get install fish" >&2; exit 1; }
script=$(realpath "$1")
# shellcheck source=completion_common.bash
source "$(dirname "${BASH_SOURCE[0]}")/completion_common.bash"

check() {
  local line=$1 expected=$2 got
  # No completion path: only SCRIPT answers, not one installed on the machine.
  got=$(fish --no-config -c 'set fish_complete_path; source $argv[1]; complete -C $argv[2]' \
          "$script" "$line" | cut -f1 | paste -sd ' ')
  report "$line" "$got" "$expected"
}
