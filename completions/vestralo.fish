# Fish completion for vestralo: its host options, the files after --journal and --undo, the
# directories after -C, and the switches of the command text. The options are the usage's
# (vestralo --help); the tests check that the two agree.

complete -c vestralo -f
complete -c vestralo -s h -l help -d 'show this help and exit'
complete -c vestralo -o '?' -d 'show this help and exit'
complete -c vestralo -l version -d 'show the version and exit'
complete -c vestralo -s C -l directory -x -a '(__fish_complete_directories)' -d 'work in DIR as if started there'
complete -c vestralo -s n -l dry-run -d 'make the same run and report, but write nothing'
complete -c vestralo -l verify -d 'adopt only what the image data confirms as 2-D coded'
complete -c vestralo -l journal -r -F -d 'record every adoption in FILE first, for --undo'
complete -c vestralo -l undo -r -F -d 'put back what the journal FILE records, and exit'
complete -c vestralo -s r -l recursive -d 'check the directories below the start directory too'
complete -c vestralo -s k -l keep-going -d 'go on past an error that a file or a directory meets'
complete -c vestralo -l json -d 'JSON Lines, an object per file or undo line, in place of the report'
complete -c vestralo -l summary -d 'write the totals on standard error, terminal or not'

# The switches of the command text, and the files that a /F= pattern may name.
function __vestralo_switches
    set -l word (commandline -ct)
    if string match -qi -- '/F=*' $word
        set -l prefix (string sub -l 3 -- $word)
        for file in (__fish_complete_path (string sub -s 4 -- $word))
            echo $prefix$file
        end
    else
        printf '%s\t%s\n' /F= 'the files to check (default *.fax)' \
            /D= 'check only files dated at most DAYS days before today' \
            /H "show the report's own help text"
    end
end
complete -c vestralo -n 'not string match -q -- "-*" (commandline -ct)' -a '(__vestralo_switches)'
