#!/usr/bin/env zsh
# SPDX-License-Identifier: MIT
# Completes partial tarv-lint command lines in an interactive zsh with completions/zsh/_tarv-lint
# and checks what it offers (an option that takes a value is offered without its "=",
# which zsh adds as the suffix), in a folder of a few files.
#   zsh completions/zsh/tarv-lint_test.zsh
source ${0:A:h:h:h}/testsupport/completion_check.zsh tarv-lint

check 'tarv-lint --'         '--color --format --help --max-findings --version --werror'
check 'tarv-lint --w'        '--werror'
check 'tarv-lint --format='  'json sarif text'
check 'tarv-lint --color=a'  'always auto'
# Templates and grammars, and folders to look into; other files are not offered.
check 'tarv-lint '           'drafts letter.grammar letter.tpl story.tpl'
check 'tarv-lint --werror s' 'story.tpl'

finish
