# SPDX-License-Identifier: MIT
# fish completion for tarv: its switches, and file names for the switches that take one.
# A value goes to the first of /t, /o, /l that still waits for one, whatever switches stand
# in between, as tarv itself reads its command line; after /t, template files (*.tpl) come
# first.

# Which of t, o and l still wait for a value before the current word, in that order ("to",
# say): the first of them takes the next value.
function __tarv_pending
    set -l template
    set -l output
    set -l log
    for word in (commandline -opc)[2..-1]
        if string match -qr '^/[tT]$' -- $word
            set template t
        else if string match -qr '^/[oO]$' -- $word
            set output o
        else if string match -qr '^/[lL]$' -- $word
            set log l
        else if string match -qr '^/.$' -- $word
            # a switch that takes no value
        else if test -n "$template"
            set template
        else if test -n "$output"
            set output
        else if test -n "$log"
            set log
        end
    end
    echo "$template$output$log"
end

# A switch is "/" and one letter; a longer word beginning with "/" is a path.
function __tarv_wants_switch
    string match -qr '^/.?$' -- (commandline -ct)
    or test -z (__tarv_pending)
end

complete -c tarv -f
complete -c tarv -n __tarv_wants_switch -a /h -d 'help: this screen, everything else ignored'
complete -c tarv -n __tarv_wants_switch -a /p -d 'pseudo-random mode, for development or testing'
complete -c tarv -n __tarv_wants_switch -a /s -d 'silent mode, nothing on the screen'
complete -c tarv -n __tarv_wants_switch -a /t -d 'the template file'
complete -c tarv -n __tarv_wants_switch -a /o -d 'the output file'
complete -c tarv -n __tarv_wants_switch -a /l -d 'the error log file'
complete -c tarv -n 'string match -q "t*" (__tarv_pending)' -k -a '(__fish_complete_suffix .tpl)'
complete -c tarv -n 'string match -qr "^[ol]" (__tarv_pending)' -F
