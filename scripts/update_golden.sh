#!/usr/bin/env bash
# Writes the recorded draw logs of tests/golden/ anew from their answers, with
# the orbitplot binary of a build directory (default: build/default).
# Run it only on purpose, after a change that should alter the drawing, and
# read the new logs (git diff tests/golden) before committing them.
#
#   scripts/update_golden.sh [BUILD_DIR]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
bin="$build/orbitplot"
golden="$root/tests/golden"

if [[ ! -x "$bin" ]]; then
  echo "update_golden: no program at $bin: build first (make build)" >&2
  exit 1
fi

for answers in "$golden"/*.answers; do
  name="$(basename "$answers" .answers)"
  args=()
  if [[ -f "$golden/$name.args" ]]; then
    while IFS= read -r arg; do
      [[ -n "$arg" ]] && args+=("$arg")
    done <"$golden/$name.args"
  fi
  log="$golden/$name.log"
  if ! "$bin" --display=none --draw-log "$log.new" "${args[@]}" <"$answers" >/dev/null; then
    echo "update_golden: $name: the run failed; $log left as it was" >&2
    rm -f "$log.new"
    exit 1
  fi
  mv "$log.new" "$log"
  echo "update_golden: $name: $(wc -l <"$log") lines"
done

# Elements lists: NAME.csv read from standard input with the arguments of
# each NAME.CASE.args; its rows go to NAME.CASE.out, its reports to
# NAME.CASE.err.
for args_file in "$golden"/*.*.args; do
  base="$(basename "$args_file" .args)"
  list="$golden/${base%%.*}.csv"
  [[ -f "$list" ]] || continue
  args=()
  while IFS= read -r arg; do
    [[ -n "$arg" ]] && args+=("$arg")
  done <"$args_file"
  status=0
  "$bin" ephemeris --elements - "${args[@]}" <"$list" >"$golden/$base.out" 2>"$golden/$base.err" || status=$?
  echo "update_golden: $base: $(wc -l <"$golden/$base.out") rows and header, exit $status"
done
