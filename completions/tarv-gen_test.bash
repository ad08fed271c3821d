#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv-gen into bash with Debian's bash-completion helpers and checks what
# it offers for partial command lines, in a folder of a few files.
#   bash completions/tarv-gen_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../testsupport/completion_check.bash
source "$here/../testsupport/completion_check.bash" "$here/tarv-gen" _tarv_gen

check 'tarv-gen --se'              '--seed= --separator='
check 'tarv-gen --j'               '--jobs= --jsonl'
check 'tarv-gen --jsonl --t'       '--trace'
check 'tarv-gen --u'               '--usage'
check 'tarv-gen --max'             '--max-expansions= --max-bytes='
check 'tarv-gen --color='          'auto always never'
# The one argument: template files, and folders to look in.
check 'tarv-gen --count=3 '        'letter.tpl story.tpl drafts'
check 'tarv-gen st'                'story.tpl'
check 'tarv-gen -'                 '- --seed= --count= --first= --jobs= --separator= -0 --null --jsonl --trace --usage --print-seed --watch --max-expansions= --max-bytes= --color= --help --version'
# A value of the user's own has nothing to complete.
check 'tarv-gen --seed '           ''
check 'tarv-gen --seed=4'          ''

finish
