#!/usr/bin/env bash
# Elements lists through the whole program: generates lists of orbits (one
# epoch each, --at) in a temporary directory, runs `orbitplot ephemeris
# --elements` on each with the output to /dev/null, and prints orbits per
# second and the peak memory of the child (ru_maxrss), and for the largest
# list the time from start to the first output row, read from a pipe.
#
#   scripts/bench_lists.sh BUILD_DIR [ORBITS ...]   (default: 1e5 1e6 1e7)
#
# Builds nothing. Each size is run three times: the median time, the
# largest peak memory. A run that fails shows its exit code.
set -euo pipefail

build_dir=${1:?usage: scripts/bench_lists.sh BUILD_DIR [ORBITS ...]}
shift
if [[ ! -x $build_dir/orbitplot ]]; then
  echo "bench_lists: no orbitplot in $build_dir (build it first)" >&2
  exit 2
fi

exec python3 - "$build_dir" "$@" <<'PY'
import os, select, statistics, subprocess, sys, tempfile, time

orbitplot = os.path.join(sys.argv[1], "orbitplot")
sizes = [int(float(s)) for s in sys.argv[2:]] or [100_000, 1_000_000, 10_000_000]
runs = 3
env = {"PATH": "/usr/bin:/bin", "HOME": "/tmp"}
header = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n"


def write_list(path, orbits):
    """The list of BM_ElementsListOneEpoch: periods 10 to 16 years,
    eccentricities 0.1 to 0.9."""
    with open(path, "w") as f:
        f.write(header)
        block = 100_000
        for start in range(0, orbits, block):
            f.write("".join(f"o{k},{10 + k % 7},2000,0.{k % 9 + 1},1,60,30,45\n"
                            for k in range(start, min(orbits, start + block))))


def args(path):
    return [orbitplot, "ephemeris", "--elements", path, "--at", "2001"]


def timed_run(path):
    """Wall seconds, peak memory in MB and exit code of one run to /dev/null."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(args(path), stdout=null, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    return wall, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)


def first_row_seconds(path):
    """Start to the first row after the CSV header, on a pipe; the pipe is
    then closed, which ends the run."""
    start = time.perf_counter()
    child = subprocess.Popen(args(path), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    seen = b""
    elapsed = None
    while True:
        ready, _, _ = select.select([child.stdout], [], [], 60)
        if not ready:
            break
        chunk = os.read(child.stdout.fileno(), 1 << 16)
        if not chunk:
            break
        seen += chunk
        if seen.count(b"\n") >= 2:
            elapsed = time.perf_counter() - start
            break
    child.stdout.close()
    child.wait()
    return elapsed


table = []
with tempfile.TemporaryDirectory(prefix="orbitplot-lists-") as tmp:
    for orbits in sizes:
        path = os.path.join(tmp, f"list-{orbits}.csv")
        write_list(path, orbits)
        mb = os.path.getsize(path) / 1e6
        results = [timed_run(path) for _ in range(runs)]
        codes = {code for _, _, code in results}
        note = f"{mb:,.0f} MB file"
        if codes != {0}:
            table.append((orbits, "n/a", "n/a", note + f", exit {sorted(codes)}"))
        else:
            wall = statistics.median(w for w, _, _ in results)
            rss = max(r for _, r, _ in results)
            table.append((orbits, f"{orbits / wall:,.0f}", f"{rss:,.1f}", note))
        if orbits == max(sizes):
            first = first_row_seconds(path)
            first_text = "none" if first is None else f"{first * 1e3:,.1f} ms"
        os.unlink(path)

cpus = len(os.sched_getaffinity(0))
print(f"{orbitplot}, {cpus} CPUs usable")
print(f"{'orbits':>12}  {'orbits/s':>12}  {'peak MB':>9}  note")
for orbits, rate, rss, note in table:
    print(f"{orbits:>12,}  {rate:>12}  {rss:>9}  {note}")
print(f"first output row, {max(sizes):,} orbits: {first_text}")
PY
