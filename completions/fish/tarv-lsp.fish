# SPDX-License-Identifier: MIT
# fish completion for tarv-lsp: an editor starts it, so there are only its few options.

complete -c tarv-lsp -f
complete -c tarv-lsp -l stdio -d 'talk over standard input and output (the default)'
complete -c tarv-lsp -l help -d 'show the options and exit'
complete -c tarv-lsp -l version -d 'show the version and exit'
