#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv into bash with Debian's bash-completion helpers and checks what it
# offers for partial command lines, in a folder of a few files.
#   bash completions/tarv_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../testsupport/completion_check.bash
source "$here/../testsupport/completion_check.bash" "$here/tarv" _tarv

check 'tarv '                 '/h /p /s /t /o /l'
check 'tarv /'                '/h /p /s /t /o /l'
check 'tarv /p /'             '/h /p /s /t /o /l'
# After /t, template files first.
check 'tarv /t '              'letter.tpl story.tpl drafts letter.grammar notes.txt'
check 'tarv /t let'           'letter.tpl letter.grammar'
# The first switch still waiting takes the next value, as in tarv: /t here, not /o.
check 'tarv /o /t '           'letter.tpl story.tpl drafts letter.grammar notes.txt'
check 'tarv /o /s /t x.tpl n' 'notes.txt'
check 'tarv /l '              'drafts letter.grammar letter.tpl notes.txt story.tpl'
check 'tarv /t story.tpl /o out.txt /l log.txt ' '/h /p /s /t /o /l'
# Nothing waits for a value: a word that is not a switch has nothing to complete.
check 'tarv /t story.tpl n'   ''

finish
