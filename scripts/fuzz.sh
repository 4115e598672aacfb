#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time each, from
# the committed seed corpus, and prints one line per target.
#
#   scripts/fuzz.sh BUILD_DIR [SECONDS]      (make fuzz: build/fuzz, 60)
#
# The seeds are copied into a scratch corpus under BUILD_DIR/corpus, so what
# the fuzzer adds stays out of the source tree. Crashes, leaks and timeouts
# land in BUILD_DIR/artifacts/<target>/, the fuzzer's output in
# BUILD_DIR/logs/<target>.log. Exits non-zero when any target finds one.
set -uo pipefail

build_dir=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)

if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "fuzz: SECONDS must be a whole number of seconds, got '$seconds'" >&2
  exit 2
fi

shopt -s nullglob
targets=("$build_dir"/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets in $build_dir (build them with: cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 2
fi

# The last value of a "name: value" field of libFuzzer's status lines.
field() {
  grep -oE "$1: *[0-9]+" "$2" | tail -n 1 | grep -oE '[0-9]+$' || echo "?"
}

failed=0
for target in "${targets[@]}"; do
  [[ -f $target && -x $target ]] || continue
  name=$(basename "$target")
  corpus="$build_dir/corpus/$name"
  artifacts="$build_dir/artifacts/$name"
  log="$build_dir/logs/$name.log"
  rm -rf "$artifacts"  # findings of an earlier run were reported then
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  if [[ -d $root/fuzz/corpus/$name ]]; then
    cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  fi
  dict=()
  [[ -f $root/fuzz/$name.dict ]] && dict=(-dict="$root/fuzz/$name.dict")

  # -close_fd_mask=3: the program's own output (prompts, reports) would
  # drown the fuzzer's; libFuzzer and the sanitizers keep a copy of stderr.
  "$target" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" >"$log" 2>&1
  rc=$?

  runs=$(field 'stat::number_of_executed_units' "$log")
  cov=$(field 'cov' "$log")
  units=$(find "$corpus" -type f | wc -l)
  found=$(find "$artifacts" -type f | wc -l)
  if ((rc == 0 && found == 0)); then
    printf 'fuzz: %-20s ok      %10s runs in %ss, coverage %s, corpus %s\n' \
      "$name" "$runs" "$seconds" "$cov" "$units"
  else
    failed=1
    first=$(find "$artifacts" -type f | head -n 1)
    printf 'fuzz: %-20s FAILED  exit %s, %s finding(s) %s (log: %s)\n' \
      "$name" "$rc" "$found" "${first:-}" "$log"
  fi
done
exit "$failed"
