# SPDX-License-Identifier: MIT
# fish completion for tarv-gen: its options, and a template file (and folders to look into)
# for the one argument.

# The templates and folders that complete the current word.
function __tarv_gen_files
    for path in (complete -C"__fish_command_without_completions "(commandline -ct))
        string match -qr -- '(/|\.tpl)$' (string split -f1 \t -- $path)
        and echo $path
    end
end

complete -c tarv-gen -f -a '(__tarv_gen_files)'
complete -c tarv-gen -l seed -x -d 'the seed, 0 to 4294967295'
complete -c tarv-gen -l count -x -d 'how many texts to write'
complete -c tarv-gen -l first -x -d 'the index of the first text'
complete -c tarv-gen -l jobs -x -a '1 (nproc 2>/dev/null)' -d 'texts generated side by side'
complete -c tarv-gen -l separator -x -d 'written after each text instead of a newline'
complete -c tarv-gen -s 0 -l null -d 'a NUL byte after each text'
complete -c tarv-gen -l jsonl -d 'one JSON object per line'
complete -c tarv-gen -l print-seed -d 'write the seed to standard error'
complete -c tarv-gen -l watch -d 'write the texts again whenever the template or grammar is saved'
complete -c tarv-gen -l max-expansions -x -d 'tokens one text may expand'
complete -c tarv-gen -l max-bytes -x -d 'bytes one text may have'
complete -c tarv-gen -l color -x -a 'auto always never' -d 'colour the diagnostics'
complete -c tarv-gen -l help -d 'show the options and exit'
complete -c tarv-gen -l version -d 'show the version and exit'
