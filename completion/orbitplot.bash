# bash completion for orbitplot(1)
#
# Installed as share/bash-completion/completions/orbitplot; or, by hand:
#   source completion/orbitplot.bash
#
# Completes the commands, the options of the interactive run and of each
# command (leaving out those already given, since an option may be given
# only once), the values of --display, --view, --epoch-format, --method and
# --fix, the stars of the catalogue in use for --star, and file names for the
# options that name a file. Values may follow the option as
# the next word or after `=`.

# The commands, and the options of each: _orbitplot_COMMAND_flags take no
# value, _orbitplot_COMMAND_valued take one ("run" is the interactive run).
_orbitplot_commands='ephemeris plot chart residuals catalog fit masses sample corner'
_orbitplot_run_flags='--help -h --version --table --csv'
_orbitplot_run_valued='--display --view --draw-log --screenshot --record
  --observations'
_orbitplot_ephemeris_flags='--csv --help -h --version --no-precession --uncertainty
  --strict'
_orbitplot_ephemeris_valued='--period --periastron --eccentricity --axis
  --inclination --node --longitude --from --to --step --at --ra --dec
  --equinox --epoch-format --elements --period-err --periastron-err
  --eccentricity-err --axis-err --inclination-err --node-err --longitude-err
  --samples --seed --star --orb6 --ref --posterior'
_orbitplot_plot_flags='--help -h --version --erase --table --csv'
_orbitplot_plot_valued='--display --view --draw-log --screenshot --record
  --period --periastron --eccentricity --axis --inclination --node
  --longitude --elements --star --from --to --step --delay --name
  --tolerance --epoch-format --observations --orb6 --ref'
_orbitplot_chart_flags='--help -h --version --uncertainty'
_orbitplot_chart_valued='--period --periastron --eccentricity --axis
  --inclination --node --longitude --elements --star --out --epochs --size
  --title --period-err --periastron-err --eccentricity-err --axis-err
  --inclination-err --node-err --longitude-err --samples --seed --orb6 --ref
  --observations --rv --k1 --k2 --gamma --posterior'
_orbitplot_residuals_flags='--help -h --version --csv --summary --no-precession
  --uncertainty'
_orbitplot_residuals_valued='--period --periastron --eccentricity --axis
  --inclination --node --longitude --elements --star --ra --dec --equinox
  --observations --period-err --periastron-err --eccentricity-err --axis-err
  --inclination-err --node-err --longitude-err --samples --seed --orb6 --ref
  --rv --k1 --k2 --gamma --posterior'
_orbitplot_catalog_flags='--help -h --version --csv --strict'
_orbitplot_catalog_valued='--orb6 --star --ref'
_orbitplot_fit_flags='--help -h --version --allow-flip --csv --residuals --no-precession'
_orbitplot_fit_valued='--observations --rv --parallax --period --periastron --eccentricity
  --axis --inclination --node --longitude --elements --star --fix --period-range --reject --ra --dec
  --equinox --from --to --step --at --samples --seed --orb6 --ref'
_orbitplot_masses_flags='--help -h --version'
_orbitplot_masses_valued='--period --periastron --eccentricity --axis
  --inclination --node --longitude --elements --star --period-err --periastron-err
  --eccentricity-err --axis-err --inclination-err --node-err --longitude-err
  --orb6 --ref --parallax --k1 --k2 --samples --seed'
_orbitplot_sample_flags='--help -h --version --allow-flip --no-precession'
_orbitplot_sample_valued='--observations --rv --star --method --samples --seed --threads
  --period-range --fix --parallax --mass --ra --dec --equinox --out'
_orbitplot_corner_flags='--help -h --version'
_orbitplot_corner_valued='--posterior --out --size --title'

# The stars of the catalogue the line uses, one a line: each orbit's WDS
# number and its discoverer's designation ("06451-1643", "AGC 1AB"), as
# orbitplot catalog lists them. The catalogue is that of --orb6 FILE on the
# line, else the one the program has built in (its --version names it);
# none when the line reads the elements from elsewhere or standard input.
_orbitplot_catalogue_stars() {
  local program=${COMP_WORDS[0]} file='' i word next
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    word=${COMP_WORDS[i]}
    next=${COMP_WORDS[i + 1]-}
    case $word in
      --elements | --elements=* | --period | --period=*) return ;;
      --orb6=*) file=${word#--orb6=} ;;
      --orb6)
        if [[ $next == = ]]; then file=${COMP_WORDS[i + 2]-}; else file=$next; fi ;;
    esac
  done
  if [[ -z $file ]]; then
    file=$("$program" --version 2>/dev/null | sed -n 's/^catalogue: .*, //p')
  fi
  [[ -n $file && $file != - && -r $file ]] || return
  "$program" catalog --orb6 "$file" --csv 2>/dev/null |
    sed -E '1d; s/^([^,]*),("[^"]*"|[^,]*).*/\1\n\2/; s/"//g'
}

# Sets COMPREPLY to the values of option $1 that start with $2, each written
# after the prefix $3 (the "--option=" of a word that bash did not split).
_orbitplot_values() {
  local option=$1 cur=$2 prefix=$3 words=''
  case $option in
    --star)
      # Names hold blanks: bash quotes them as it quotes file names.
      [[ $_orbitplot_command == sample ]] && return
      compopt -o filenames 2>/dev/null
      local IFS=$'\n' typed=${cur#[\"\']}
      COMPREPLY=($(compgen -P "$prefix" -W "$(_orbitplot_catalogue_stars | sort -u)" -- "$typed"))
      return
      ;;
    --display) words='window terminal none' ;;
    --view) words='program sky' ;;
    --epoch-format) words='year jd mjd iso' ;;
    --method) words='ofti mcmc auto' ;;
    --at | --from | --to | --epochs) words='now' ;;
    --fix) words='period= periastron= eccentricity= axis= inclination= node= longitude='
      compopt -o nospace 2>/dev/null ;;
    --draw-log | --elements | --observations | --rv | --orb6 | --screenshot | --record | --out | --posterior)
      local patterns=()
      case $option in
        --screenshot) patterns=('*.[pP][nN][gG]') ;;
        --record) patterns=('*.[gG][iI][fF]') ;;
        --out) patterns=('*.[sS][vV][gG]' '*.[pP][dD][fF]' '*.[pP][nN][gG]') ;;
      esac
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      if ((${#patterns[@]} == 0)); then
        COMPREPLY=($(compgen -f -- "$cur"))
      else
        # Directories to go into, and the files of the right kinds.
        COMPREPLY=($(compgen -d -- "$cur"))
        local pattern
        for pattern in "${patterns[@]}"; do
          COMPREPLY+=($(compgen -f -X "!$pattern" -- "$cur"))
        done
      fi
      if [[ ( $option == --elements || $option == --observations || $option == --rv || $option == --orb6 ) &&
            ( -z $cur || $cur == - ) ]]; then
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
  local command _orbitplot_command=''
  for command in $_orbitplot_commands; do
    if [[ ${COMP_WORDS[1]-} == "$command" ]] && ((COMP_CWORD > 1)); then
      _orbitplot_command=$command
      local flags_name=_orbitplot_${command}_flags valued_name=_orbitplot_${command}_valued
      flags=${!flags_name}
      valued=${!valued_name}
      first=2
    fi
  done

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
    # Each option once: leave out those already on the line (--fix comes
    # once for each element it holds).
    local offer='' word given i
    for option in $flags $valued; do
      given=''
      if [[ $option == --fix ]]; then
        offer+="$option "
        continue
      fi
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
    COMPREPLY=($(compgen -W "$_orbitplot_commands" -- "$cur"))
  fi
}

complete -F _orbitplot orbitplot
