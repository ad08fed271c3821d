#!/usr/bin/env zsh
# SPDX-License-Identifier: MIT
# Completes partial tarv command lines in an interactive zsh with completions/zsh/_tarv and
# checks what it offers, in a folder of a few files.
#   zsh completions/zsh/tarv_test.zsh
source ${0:A:h:h:h}/testsupport/completion_check.zsh tarv

check 'tarv '                 '/h /l /o /p /s /t'
check 'tarv /'                '/h /l /o /p /s /t'
check 'tarv /p /'             '/h /l /o /p /s /t'
# After /t, templates (and folders to look into).
check 'tarv /t '              'drafts letter.tpl story.tpl'
check 'tarv /t n'             'notes.txt'
# The first switch still waiting takes the next value, as in tarv: /t here, not /o.
check 'tarv /o /t '           'drafts letter.tpl story.tpl'
check 'tarv /o /s /t x.tpl n' 'notes.txt'
check 'tarv /l '              'drafts letter.grammar letter.tpl notes.txt story.tpl'
check 'tarv /t story.tpl /o out.txt /l log.txt ' '/h /l /o /p /s /t'
# Nothing waits for a value: a word that is not a switch has nothing to complete.
check 'tarv /t story.tpl n'   ''

finish
