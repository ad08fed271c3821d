#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Completes partial tarv-lint command lines in fish with completions/fish/tarv-lint.fish and
# checks what it offers, in a folder of a few files.
#   bash completions/fish/tarv-lint_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../testsupport/completion_check_fish.bash
source "$here/../../testsupport/completion_check_fish.bash" "$here/tarv-lint.fish"

check 'tarv-lint --'          '--color --format --help --max-findings --version --werror'
check 'tarv-lint --w'         '--werror'
check 'tarv-lint --format='   '--format=json --format=sarif --format=text'
check 'tarv-lint --format '   'json sarif text'
check 'tarv-lint --color a'   'always auto'
# Templates and grammars, and folders to look into; other files are not offered.
check 'tarv-lint '            'drafts/ letter.grammar letter.tpl story.tpl'
check 'tarv-lint --werror s'  'story.tpl'

finish
