# SPDX-License-Identifier: MIT
# fish completion for tarv-lint: its options, and template or grammar files (and folders to
# look into) to check.

# The templates, grammars and folders that complete the current word.
function __tarv_lint_files
    for path in (complete -C"__fish_command_without_completions "(commandline -ct))
        string match -qr -- '(/|\.tpl|\.grammar)$' (string split -f1 \t -- $path)
        and echo $path
    end
end

complete -c tarv-lint -f -a '(__tarv_lint_files)'
complete -c tarv-lint -l format -x -a 'text json sarif' -d 'how to write the findings'
complete -c tarv-lint -l werror -d 'make warnings fail, as errors do'
complete -c tarv-lint -l max-findings -x -d 'warnings shown for each file in text output, 0 for all'
complete -c tarv-lint -l color -x -a 'auto always never' -d 'colour the findings'
complete -c tarv-lint -l help -d 'show the options and exit'
complete -c tarv-lint -l version -d 'show the version and exit'
