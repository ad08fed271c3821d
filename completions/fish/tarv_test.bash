#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Completes partial tarv command lines in fish with completions/fish/tarv.fish and checks
# what it offers, in a folder of a few files.
#   bash completions/fish/tarv_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../testsupport/completion_check_fish.bash
source "$here/../../testsupport/completion_check_fish.bash" "$here/tarv.fish"

check 'tarv '                 '/h /l /o /p /s /t'
check 'tarv /p /'             '/h /l /o /p /s /t'
# After /t, template files first.
check 'tarv /t '              'letter.tpl story.tpl drafts/ letter.grammar notes.txt'
check 'tarv /t let'           'letter.tpl letter.grammar'
# The first switch still waiting takes the next value, as in tarv: /t here, not /o.
check 'tarv /o /t '           'letter.tpl story.tpl drafts/ letter.grammar notes.txt'
check 'tarv /o /s /t x.tpl n' 'notes.txt'
check 'tarv /l '              'drafts/ letter.grammar letter.tpl notes.txt story.tpl'
check 'tarv /t story.tpl /o out.txt /l log.txt ' '/h /l /o /p /s /t'
# Nothing waits for a value: a word that is not a switch has nothing to complete.
check 'tarv /t story.tpl n'   ''

finish
