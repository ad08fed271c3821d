# SPDX-License-Identifier: MIT
# What the bash and fish completion harnesses share, sourced by each
# (testsupport/completion_check.bash, testsupport/completion_check_fish.bash): moves into a
# new folder holding story.tpl, letter.tpl, notes.txt, letter.grammar and a folder drafts,
# removed on exit, and defines
#   report LINE GOT EXPECTED   prints one check's verdict and counts a failure
#   finish                     exits 1 when any check failed
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch story.tpl letter.tpl notes.txt letter.grammar
mkdir drafts

failures=0
report() {
  local line=$1 got=$2 expected=$3
  if [ "$got" = "$expected" ]; then
    printf 'ok      %-32s -> %s\n' "'$line'" "$got"
  else
    printf 'FAILED  %-32s -> %s\n        expected %s\n' "'$line'" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

finish() {
  [ "$failures" -eq 0 ] || { echo "$failures completion check(s) failed"; exit 1; }
}
