#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads completions/tarv-lsp into bash with Debian's bash-completion helpers and checks what
# it offers for partial command lines.
#   bash completions/tarv-lsp_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../testsupport/completion_check.bash
source "$here/../testsupport/completion_check.bash" "$here/tarv-lsp" _tarv_lsp

check 'tarv-lsp '          '--stdio --help --version'
check 'tarv-lsp --'        '--stdio --help --version'
check 'tarv-lsp --v'       '--version'
# Nothing follows an option.
check 'tarv-lsp --stdio '  ''
check 'tarv-lsp --help -'  ''

finish
