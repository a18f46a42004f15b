# Completion of pictrail-cli's commands, options, the workspace's projects, serial ports and files by
# their extensions, for bash. pictrail-cli itself says what fits: "pictrail-cli __complete WORD..." prints
# a candidate per line, "@files EXT..." for files of those extensions, "@dirs" for folders.

_pictrail_cli()
{
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
    fi
    COMPREPLY=()
    local line file extension quoted
    local -a lines
    mapfile -t lines < <("${words[0]}" __complete "${words[@]:1:cword}" 2>/dev/null)
    for line in "${lines[@]}"; do
        case $line in
        @dirs)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
            ;;
        @files*)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
            while IFS= read -r file; do
                for extension in ${line#@files}; do
                    if [[ ! -d $file && ${file,,} == *."$extension" ]]; then
                        COMPREPLY+=("$file")
                        break
                    fi
                done
            done < <(compgen -f -- "$cur")
            ;;
        *)
            printf -v quoted '%q' "$line"
            COMPREPLY+=("$quoted")
            ;;
        esac
    done
}
complete -F _pictrail_cli pictrail-cli
