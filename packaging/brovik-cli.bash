# bash completion for brovik-cli; written by scripts/gen_completion.py from
# brovik-cli's help texts, do not edit.

_brovik_cli_project() {
    # The --project named so far on the line, for the node paths of --node.
    local i
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == --project ]]; then
            printf '%s' "${COMP_WORDS[i + 1]}"
            return
        fi
    done
}

_brovik_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]} options="" valued="" choices=""
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "catalog contours datasheet decode-range dump export-input fit-curve import interpolate lines ls plot select help --help --version" -- "$cur"))
        return
    fi
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "catalog contours datasheet decode-range dump export-input fit-curve import interpolate lines ls plot select" -- "$cur"))
        return
    fi
    case $command in
        catalog) options="--project --node --settings --out --format --cells --density --quiet --help"; valued="--project --node --settings --out --format --cells --density" ;;
        contours) options="--help"; valued="" ;;
        datasheet) options="--project --run --fan --flow --pressure --pressure-kind --density --altitude --temperature --flow-unit --pressure-unit --power-unit --page --heading --dpi --out --help"; valued="--project --run --fan --flow --pressure --pressure-kind --density --altitude --temperature --flow-unit --pressure-unit --power-unit --page --heading --dpi --out" ;;
        decode-range) options="--data --help"; valued="--data" ;;
        dump) options="--project --node --help"; valued="--project --node" ;;
        export-input) options="--project --node --out --format --quiet --help"; valued="--project --node --out --format" ;;
        fit-curve) options="--help"; valued="" ;;
        import) options="--args --name --project --quiet --help"; valued="--args --name --project" ;;
        interpolate) options="--project --options --quiet --help"; valued="--project --options" ;;
        lines) options="--project --node --lines --quiet --help"; valued="--project --node --lines" ;;
        ls) options="--project --node --json --help"; valued="--project --node" ;;
        plot) options="--project --node --page --point --out --format --size --scale --dpi --plot-data --options --lines --density --quiet --help"; valued="--project --node --page --point --out --format --size --scale --dpi --plot-data --options --lines --density" ;;
        select) options="--project --run --flow --pressure --pressure-kind --density --altitude --temperature --flow-unit --pressure-unit --power-unit --max-noise --max-power --min-fei --max-speed --max-tip-speed --stall-margin --all --help"; valued="--project --run --flow --pressure --pressure-kind --density --altitude --temperature --flow-unit --pressure-unit --power-unit --max-noise --max-power --min-fei --max-speed --max-tip-speed --stall-margin" ;;
    esac
    case $command:$prev in
        catalog:--format) choices="xls xlsx" ;;
        catalog:--cells) choices="operating nearest" ;;
        datasheet:--pressure-kind) choices="static total" ;;
        export-input:--format) choices="xls xlsx" ;;
        plot:--page) choices="Pressure Power Efficiency Noise" ;;
        plot:--format) choices="png svg pdf json" ;;
        select:--pressure-kind) choices="static total" ;;
    esac
    if [[ -n $choices ]]; then
        COMPREPLY=($(compgen -W "$choices" -- "$cur"))
        return
    fi
    if [[ $prev == --node ]]; then
        local project
        project=$(_brovik_cli_project)
        if [[ -n $project ]]; then
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(brovik-cli ls --project "$project" 2>/dev/null | cut -f2)" -- "$cur"))
            compopt -o filenames 2>/dev/null  # paths hold blanks: quoted as file names are
        fi
        return
    fi
    if [[ " $valued " == *" $prev "* ]]; then
        compopt -o default 2>/dev/null
        COMPREPLY=()
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    compopt -o default 2>/dev/null
    COMPREPLY=()
}

complete -F _brovik_cli brovik-cli
