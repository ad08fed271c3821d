#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Completes partial tarv-lsp command lines in fish with completions/fish/tarv-lsp.fish and
# checks what it offers.
#   bash completions/fish/tarv-lsp_test.bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../testsupport/completion_check_fish.bash
source "$here/../../testsupport/completion_check_fish.bash" "$here/tarv-lsp.fish"

check 'tarv-lsp --'   '--help --stdio --version'
check 'tarv-lsp --v'  '--version'
# No file is offered: the server reads none from its command line.
check 'tarv-lsp '     ''

finish
