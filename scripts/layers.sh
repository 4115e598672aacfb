#!/usr/bin/env bash
# The layering of the libraries, read from the #include lines.
#
#   scripts/layers.sh           check: every include of a library's sources,
#                               and of its tests in tests/<folder>/, names a
#                               folder it may use; exit 1 on a violation
#   scripts/layers.sh --graph   the include graph: for each folder, the
#                               folders it includes and how many lines do
#
# A library may use the folders after its name below, and itself; tests in
# tests/<folder>/ the same as their folder. tests/e2e/, bench/ and fuzz/ may
# use all. Only tests/e2e/ runs the program (RunOrbitplotBinary,
# RunProgramBinary, LiveRun of tests/support.h).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may_use=(
  [base]=""
  [orbit]="base"
  [catalog]="base orbit"
  [fit]="base orbit"
  [chart]="base orbit"
  [platform]="base"
  [app]="base orbit catalog fit chart platform"
)
folders="base orbit catalog fit chart platform app"

# "file:line:folder" for each include of "folder/..." under the given paths.
includes() {
  grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$@" 2>/dev/null |
    sed -E 's/^([^:]+):([0-9]+):.*"([a-z_]+)\/$/\1:\2:\3/' || true
}

if [[ "${1:-}" == "--graph" ]]; then
  for folder in $folders tests/e2e bench fuzz; do
    [[ -d "$folder" ]] || continue
    uses=$(includes "$folder" | awk -F: -v self="$folder" '$3 != self { n[$3]++ } END { for (f in n) printf "%s(%d) ", f, n[f] }')
    printf '%-10s -> %s\n' "$folder" "${uses:-(nothing)}"
  done
  exit 0
fi

bad=0
for folder in $folders; do
  allowed=" $folder ${may_use[$folder]} "
  for place in "$folder" "tests/$folder"; do
    [[ -d "$place" ]] || continue
    while IFS=: read -r file line used; do
      [[ -z "$file" ]] && continue
      # Includes of folders that are no library (a test's "support.h" has none).
      [[ " $folders " == *" $used "* ]] || continue
      if [[ "$allowed" != *" $used "* ]]; then
        echo "$file:$line: $folder may not include $used/ (it may use:${may_use[$folder]:- nothing})"
        bad=1
      fi
    done < <(includes "$place")
  done
done
# The tests of a library test it in process; running the program is the
# end-to-end tests' job.
while IFS=: read -r file line _; do
  echo "$file:$line: only tests/e2e/ runs the program"
  bad=1
done < <(grep -rnE --include='*.cpp' --include='*.h' '\b(RunOrbitplotBinary|RunProgramBinary|LiveRun)\b' tests |
           grep -vE '^tests/(e2e/|support\.(h|cpp):)' || true)
if [[ $bad -ne 0 ]]; then
  echo "layers: violations above; the table is in docs/development.md" >&2
  exit 1
fi
echo "layers: every include follows the table"
