#!/usr/bin/env zsh
# SPDX-License-Identifier: MIT
# Completes partial tarv-lsp command lines in an interactive zsh with completions/zsh/_tarv-lsp
# and checks what it offers.
#   zsh completions/zsh/tarv-lsp_test.zsh
source ${0:A:h:h:h}/testsupport/completion_check.zsh tarv-lsp

check 'tarv-lsp --'     '--help --stdio --version'
check 'tarv-lsp --v'    '--version'

finish
