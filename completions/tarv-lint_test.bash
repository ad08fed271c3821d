#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv-lint into bash with Debian's bash-completion helpers and checks what
# it offers for partial command lines, in a folder of a few files.
#   bash completions/tarv-lint_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../testsupport/completion_check.bash
source "$here/../testsupport/completion_check.bash" "$here/tarv-lint" _tarv_lint

check 'tarv-lint --'          '--format= --werror --max-findings= --color= --help --version'
check 'tarv-lint --w'         '--werror'
check 'tarv-lint -'           '- --format= --werror --max-findings= --color= --help --version'
check 'tarv-lint --m'         '--max-findings='
check 'tarv-lint --format '   'text json sarif'
check 'tarv-lint --color a'   'auto always'
# Templates and grammars, and folders to look into; other files are not offered.
check 'tarv-lint '            'letter.tpl letter.grammar story.tpl drafts'
check 'tarv-lint --werror s'  'story.tpl'

finish
