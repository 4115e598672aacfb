# bash completion for orbitplot(1)
#
# Installed as share/bash-completion/completions/orbitplot; or, by hand:
#   source completion/orbitplot.bash
#
# Completes the commands, the options of the interactive run and of each
# command (leaving out those already given, since an option may be given
# only once), the values of --display, --view, --epoch-format, --method and
# --fix, the stars of the catalogue in use for --star (by number or name),
# and file names for the options that name a file. Values may follow the
# option as the next word or after `=`.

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

# The stars of the catalogue the line uses that start with $1 in any case,
# one a line:
# each orbit's WDS number and its discoverer's designation ("06451-1643",
# "AGC 1AB"), as orbitplot catalog lists them, and the proper names and
# designations the program's names tables give its star by HIP or HD
# ("Sirius", "alf CMa", "9 CMa"). The catalogue is that of --orb6 FILE on the
# line, else the one the program has built in (its --version names it, and
# the names tables are beside it); none when the line reads the elements
# from elsewhere or standard input.
_orbitplot_catalogue_stars() {
  local program=${COMP_WORDS[0]} file='' builtin i word next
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
  builtin=$("$program" --version 2>/dev/null | sed -n 's/^catalogue: .*, //p')
  [[ -n $file ]] || file=$builtin
  [[ -n $file && $file != - && -r $file ]] || return
  local tables=() table
  if [[ -n $builtin ]]; then
    for table in names.csv bayer_flamsteed_hip.csv; do
      [[ -r ${builtin%/*}/names/$table ]] && tables+=("${builtin%/*}/names/$table")
    done
  fi
  # The prefix goes in through the environment: awk -v would read its
  # backslashes as escapes.
  "$program" catalog --orb6 "$file" --csv 2>/dev/null |
    _orbitplot_typed=$1 _orbitplot_tables=${#tables[@]} \
      awk -f <(_orbitplot_names_awk) "${tables[@]}" - 2>/dev/null
}

# The awk program behind _orbitplot_catalogue_stars: it reads the names
# tables (columns found by their header, as the program finds them), then
# the catalogue's CSV listing on standard input, and writes each candidate
# that starts with the typed prefix in any case (the program takes a name in
# any case), once.
_orbitplot_names_awk() {
  cat <<'AWK'
function split_csv(line, out,    n, field, c, k, quoted) {
  if (index(line, "\"") == 0) return split(line, out, ",")
  n = 0; field = ""; quoted = 0
  for (k = 1; k <= length(line); k++) {
    c = substr(line, k, 1)
    if (quoted) {
      if (c == "\"") {
        if (substr(line, k + 1, 1) == "\"") { field = field c; k++ } else quoted = 0
      } else field = field c
    } else if (c == "\"") quoted = 1
    else if (c == ",") { out[++n] = field; field = "" }
    else field = field c
  }
  out[++n] = field
  return n
}
function digits(text) { return match(text, /^[0-9]+/) ? substr(text, 1, RLENGTH) : "" }
function offer(name) {
  if (name != "" && tolower(substr(name, 1, length(typed))) == typed && !(name in offered)) {
    offered[name] = 1
    print name
  }
}
function add_name(number, name) { if (number != "" && name != "") named[number] = named[number] "\n" name }
BEGIN { typed = tolower(ENVIRON["_orbitplot_typed"]); tables = ENVIRON["_orbitplot_tables"] + 0 }
FNR == 1 { file++ }
file <= tables && FNR == 1 {
  delete col
  n = split_csv($0, header)
  for (k = 1; k <= n; k++) col[header[k]] = k
  next
}
file <= tables {
  n = split_csv($0, f)
  con = ("con" in col) ? f[col["con"]] : ""
  bayer = ("bayer" in col) ? f[col["bayer"]] : ""
  flamsteed = ("flamsteed" in col) ? f[col["flamsteed"]] : ""
  if (con != "") {
    if (bayer != "") bayer = bayer " " con
    if (flamsteed != "") flamsteed = flamsteed " " con
  }
  hip = ("hip" in col) ? "H" digits(f[col["hip"]]) : ""
  hd = ("hd" in col) ? "D" digits(f[col["hd"]]) : ""
  if (hip == "H") hip = ""
  if (hd == "D") hd = ""
  for (k = 1; k <= 6; k++) {
    name = k == 1 ? bayer : k == 2 ? flamsteed : ""
    if (k > 2) {
      column = k == 3 ? "name" : k == 4 ? "iau_name" : k == 5 ? "d3_name" : "designation"
      if (column in col) name = f[col[column]]
    }
    add_name(hip, name)
    add_name(hd, name)
  }
  next
}
FNR == 1 { next }
{
  split_csv($0, f)
  offer(f[1])
  offer(f[2])
  for (k = 3; k <= 4; k++) {
    number = (k == 3 ? "D" : "H") digits(f[k])
    if (number in named) {
      m = split(substr(named[number], 2), list, "\n")
      for (j = 1; j <= m; j++) offer(list[j])
    }
  }
}
AWK
}

# Sets COMPREPLY to the values of option $1 that start with $2 (names and
# words in any case, file names as typed), each written after the prefix $3
# (the "--option=" of a word that bash did not split).
_orbitplot_values() {
  local option=$1 cur=$2 prefix=$3 words=''
  case $option in
    --star)
      # Names hold blanks: bash quotes them as it quotes file names.
      [[ $_orbitplot_command == sample ]] && return
      compopt -o filenames 2>/dev/null
      # Names hold quotes too ("Pearce's Star"): the candidates are taken
      # as they are, never through compgen -W, which would expand them.
      local IFS=$'\n' typed=$cur star
      # The word as typed: after an open quote as it is, else with its
      # backslashes taken off ("Barnard\'s\ S" is "Barnard's S").
      case $typed in
        [\"\']*) typed=${typed:1} ;;
        *\\*) typed=$(printf '%s' "$typed" | sed -E 's/\\(.)/\1/g') ;;
      esac
      COMPREPLY=()
      while IFS= read -r star; do COMPREPLY+=("$prefix$star"); done < <(_orbitplot_catalogue_stars "$typed")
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
  # In any case, as the program takes them ("TE" gives "terminal"):
  # compgen -W matches only the case typed.
  local word typed=${cur,,}
  COMPREPLY=()
  for word in $words; do
    [[ ${word,,} == "$typed"* ]] && COMPREPLY+=("$prefix$word")
  done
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
