#!/usr/bin/env zsh
# SPDX-License-Identifier: MIT
# Completes partial tarv-gen command lines in an interactive zsh with completions/zsh/_tarv-gen
# and checks what it offers, in a folder of a few files.
#   zsh completions/zsh/tarv-gen_test.zsh
source ${0:A:h:h:h}/testsupport/completion_check.zsh tarv-gen

check 'tarv-gen --se'             '--seed --separator'
check 'tarv-gen --j'              '--jobs --jsonl'
check 'tarv-gen --max'            '--max-bytes --max-expansions'
check 'tarv-gen --color='         'always auto never'
# One way to end each text: after --jsonl, neither -0 nor --separator is offered.
check 'tarv-gen --n'             '--null'
check 'tarv-gen --jsonl --n'      ''
check 'tarv-gen --jsonl --s'      '--seed'
# The one argument: template files, and folders to look in.
check 'tarv-gen --count=3 '       'drafts letter.tpl story.tpl'
check 'tarv-gen st'               'story.tpl'
# A value of the user's own has nothing to complete.
check 'tarv-gen --seed='          ''

finish
