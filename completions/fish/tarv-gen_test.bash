#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Completes partial tarv-gen command lines in fish with completions/fish/tarv-gen.fish and
# checks what it offers, in a folder of a few files.
#   bash completions/fish/tarv-gen_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../testsupport/completion_check_fish.bash
source "$here/../../testsupport/completion_check_fish.bash" "$here/tarv-gen.fish"

check 'tarv-gen --se'              '--seed --separator'
check 'tarv-gen --j'               '--jobs --jsonl'
check 'tarv-gen --max'             '--max-bytes --max-expansions'
check 'tarv-gen --color '          'always auto never'
check 'tarv-gen -'                 '-0 --color --count --first --help --jobs --jsonl --max-bytes --max-expansions --null --print-seed --seed --separator --version --watch'
# The one argument: template files, and folders to look in.
check 'tarv-gen --count=3 '        'drafts/ letter.tpl story.tpl'
check 'tarv-gen st'                'story.tpl'
# A value of the user's own has nothing to complete.
check 'tarv-gen --seed '           ''
check 'tarv-gen --seed=4'          ''

finish
