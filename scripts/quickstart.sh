#!/usr/bin/env bash
# The README's quick start in a clean copy of this repository, as a newcomer
# runs it: `make run` in an 80 x 24 terminal (tmux) until the orbit of
# Sirius is on the screen, a key and Enter to end it, then `make test`.
# Prints how long each took.
#
#   scripts/quickstart.sh [--no-test]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
session="quickstart-$$"
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q "$top" "$work/orbitplot"
cd "$work/orbitplot"
start=$(date +%s.%N)
# No desktop: the terminal shows the plot.
tmux new-session -d -s "$session" -x 80 -y 24 -c "$work/orbitplot" \
  "env -u DISPLAY -u WAYLAND_DISPLAY make run; echo \"quickstart-exit=\$?\"; sleep 3600"

screen() { tmux capture-pane -p -t "$session"; }
seen=""
for _ in $(seq 1 1800); do
  if screen | grep -q "SIRIUS"; then seen=yes; break; fi
  sleep 0.5
done
shown=$(date +%s.%N)
if [[ -z "$seen" ]]; then
  echo "quickstart: no orbit of Sirius on the screen after 15 minutes:" >&2
  screen >&2
  exit 1
fi
echo "quickstart: the orbit of Sirius on the screen $(awk "BEGIN { print $shown - $start }") s after make run"
screen | sed 's/^/  | /'
tmux send-keys -t "$session" q
sleep 0.5
tmux send-keys -t "$session" Enter
for _ in $(seq 1 60); do
  if screen | grep -q "quickstart-exit="; then break; fi
  sleep 0.5
done
code=$(screen | sed -n 's/.*quickstart-exit=\([0-9]*\).*/\1/p' | tail -1)
if [[ "$code" != 0 ]]; then
  echo "quickstart: make run ended with '${code:-nothing}'" >&2
  screen >&2
  exit 1
fi
echo "quickstart: make run ended with exit code 0"

[[ "${1:-}" == "--no-test" ]] && exit 0
tests_start=$(date +%s.%N)
make test >"$work/test.log" 2>&1 || { tail -30 "$work/test.log" >&2; exit 1; }
tests_end=$(date +%s.%N)
grep -E "tests passed|tests failed" "$work/test.log"
echo "quickstart: make test took $(awk "BEGIN { print $tests_end - $tests_start }") s"
