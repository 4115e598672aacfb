# bash completion for orbitplot(1)
#
# Installed as share/bash-completion/completions/orbitplot; or, by hand:
#   source completion/orbitplot.bash
#
# Completes the command (ephemeris), the options of the interactive run and
# of `orbitplot ephemeris` (leaving out those already given, since an option
# may be given only once), the values of --display, --view and
# --epoch-format, and file names for the options that name a file. Values
# may follow the option as the next word or after `=`.

# The options of each command; those that take a value are listed apart.
_orbitplot_run_flags='--help -h --version'
_orbitplot_run_valued='--display --view --draw-log --screenshot --record'
_orbitplot_ephemeris_flags='--csv --help -h --version'
_orbitplot_ephemeris_valued='--period --periastron --eccentricity --axis
  --inclination --node --longitude --from --to --step --at --ra --dec
  --equinox --epoch-format --elements'

# Sets COMPREPLY to the values of option $1 that start with $2, each written
# after the prefix $3 (the "--option=" of a word that bash did not split).
_orbitplot_values() {
  local option=$1 cur=$2 prefix=$3 words=''
  case $option in
    --display) words='window terminal none' ;;
    --view) words='program sky' ;;
    --epoch-format) words='year jd mjd iso' ;;
    --at | --from | --to) words='now' ;;
    --draw-log | --elements | --screenshot | --record)
      local pattern='*'
      case $option in
        --screenshot) pattern='*.[pP][nN][gG]' ;;
        --record) pattern='*.[gG][iI][fF]' ;;
      esac
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      if [[ $pattern == '*' ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
      else
        # Directories to go into, and the files of the right kind.
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!$pattern" -- "$cur"))
      fi
      if [[ $option == --elements && ( -z $cur || $cur == - ) ]]; then
        COMPREPLY+=(-)
      fi
      if [[ -n $prefix ]]; then
        local i
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=$prefix${COMPREPLY[i]}; done
      fi
      return
      ;;
  esac
  COMPREPLY=($(compgen -P "$prefix" -W "$words" -- "$cur"))
}

_orbitplot() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=''
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  local flags=$_orbitplot_run_flags valued=$_orbitplot_run_valued first=1
  if [[ ${COMP_WORDS[1]-} == ephemeris && COMP_CWORD -gt 1 ]]; then
    flags=$_orbitplot_ephemeris_flags
    valued=$_orbitplot_ephemeris_valued
    first=2
  fi

  # A value after "=": bash splits "--view=sk" into "--view" "=" "sk" when
  # "=" is one of its word breaks, and keeps it whole when it is not.
  if [[ $cur == = ]]; then
    _orbitplot_values "$prev" '' ''
    return
  fi
  if [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    _orbitplot_values "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" ''
    return
  fi
  if [[ $cur == --*=* ]]; then
    _orbitplot_values "${cur%%=*}" "${cur#*=}" "${cur%%=*}="
    return
  fi

  # A value as the next word.
  local option
  for option in $valued; do
    if [[ $prev == "$option" ]]; then
      _orbitplot_values "$prev" "$cur" ''
      return
    fi
  done

  if [[ $cur == -* ]]; then
    # Each option once: leave out those already on the line.
    local offer='' word given i
    for option in $flags $valued; do
      given=''
      for ((i = first; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == "$option" || $word == "$option"=* ]]; then
          given=1
          break
        fi
      done
      [[ -n $given ]] || offer+="$option "
    done
    COMPREPLY=($(compgen -W "$offer" -- "$cur"))
    return
  fi

  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'ephemeris' -- "$cur"))
  fi
}

complete -F _orbitplot orbitplot
