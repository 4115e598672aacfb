#!/usr/bin/env bash
# Runs the benchmark programs of a build and prints one short table: the
# cost of an epoch at each eccentricity and its ratio to a sine-cosine pair,
# passes per second headless, ephemeris rows per second, the start-up times
# (to the first output, next to a plain C++ program, and to the first prompt),
# the peak memory of a scripted run, and side by side in one run the ratios
# to what users would run instead: the floor program of a one-core ephemeris,
# the numpy script of the catalogue's uncertainty run, a plain binary's
# start-up (whole processes, interleaved, medians).
#
#   scripts/bench.sh BUILD_DIR        (make bench: build/default, built first)
#
# Builds nothing. A benchmark that is missing shows as n/a.
set -euo pipefail

build_dir=${1:?usage: scripts/bench.sh BUILD_DIR}
if [[ ! -x $build_dir/orbitplot ]]; then
  echo "bench: no orbitplot in $build_dir (build it first: make build)" >&2
  exit 2
fi

source_dir=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$build_dir" "$source_dir" <<'PY'
import json, os, re, select, signal, statistics, subprocess, sys, tempfile, time

build = sys.argv[1]
orbitplot = os.path.join(build, "orbitplot")


def run_benchmarks(program):
    """The median of three runs of each benchmark of one program, named by
    its run name, or [] when the program is absent."""
    path = os.path.join(build, program)
    if not os.access(path, os.X_OK):
        return []
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        done = subprocess.run([path, "--benchmark_out=" + out.name, "--benchmark_out_format=json",
                               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            print(f"bench: {program} failed: {done.stderr.strip()[:200]}", file=sys.stderr)
            return []
        with open(out.name) as f:
            entries = json.load(f).get("benchmarks", [])
    medians = [e for e in entries if e.get("aggregate_name") == "median"]
    for e in medians or entries:
        e["name"] = e.get("run_name", e["name"])
    return medians or entries


def ns(entry):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry["real_time" if "real_time" in entry.get("name", "") else "cpu_time"] * scale


def find(entries, pattern):
    """The first entry whose name matches the pattern (a regex), or None."""
    for e in entries:
        if re.search(pattern, e["name"]):
            return e
    return None


def rate(entry, counter):
    if entry is None:
        return None
    if counter in entry:
        return entry[counter]
    return 1e9 / ns(entry)


rows = []  # (measure, value, note)


def add(measure, value, unit, note=""):
    rows.append((measure, "n/a" if value is None else f"{value:,.{unit}f}", note))


# --- the orbit model: ns per epoch against a sine-cosine pair -------------------
orbit = run_benchmarks("bench_orbit")
pair = find(orbit, r"SinCosPair$")
chained = find(orbit, r"SinCosPairChained")
pair_ns = ns(pair) if pair else None
add("sine + cosine pair, ns", pair_ns, 1, "chained: " + (f"{ns(chained):.1f} ns" if chained else "n/a"))
epochs = []
for e in orbit:
    m = re.search(r"ApparentPosition/(?:\w+:)?(\d+)", e["name"])
    if m:
        epochs.append((int(m.group(1)) / 1e6, e))
if not epochs:
    add("ApparentPosition, ns per epoch", None, 1)
for ecc, e in sorted(epochs, key=lambda x: x[0]):
    ratio = f"{ns(e) / pair_ns:.1f} pairs" if pair_ns else "n/a"
    kepler = find(orbit, r"SolveKepler/(?:\w+:)?%d$" % round(ecc * 1e6))
    note = ratio + (f", SolveKepler {ns(kepler):.0f} ns" if kepler else "")
    add(f"epoch at e = {ecc:g}, ns", ns(e), 1, note)

for ecc in (0.5, 0.999):
    lock = find(orbit, r"ApparentPositionsLockstep/(?:\w+:)?%d$" % round(ecc * 1e6))
    single = find(orbit, r"BM_ApparentPosition/(?:\w+:)?%d$" % round(ecc * 1e6))
    per_epoch = ns(lock) / 4 if lock else None
    note = f"{ns(single) / per_epoch:.2f} x faster than one epoch at a time" if lock and single else ""
    add(f"epoch at e = {ecc:g} in lock-step (4 epochs), ns", per_epoch, 1, note)
one_by_one = find(orbit, r"SamplePositionsOneByOne")
lanes = find(orbit, r"SamplePositionsInLanes")
add("2000 sample positions in vector lanes, us", ns(lanes) / 1e3 if lanes else None, 1,
    f"{ns(one_by_one) / ns(lanes):.2f} x faster than one sample at a time, {lanes.get('lanes', 0):.0f} lanes"
    if lanes and one_by_one else "")

# --- passes and rows ------------------------------------------------------------
passes = run_benchmarks("bench_passes")
add("passes per second, headless, marks kept", rate(find(passes, r"MarksKept"), "passes/s"), 0)
add("passes per second, headless, mark erased", rate(find(passes, r"MarkErased"), "passes/s"), 0)

ephem = run_benchmarks("bench_ephemeris_cmd")
one = find(ephem, r"OneCore/500\b") or find(ephem, r"OneCore")
add("ephemeris CSV rows per second, one core", rate(one, "items_per_second"), 0, "e = 0.5" if one else "")
allc = find(ephem, r"AllCores")
add("ephemeris CSV rows per second, all cores", rate(allc, "items_per_second"), 0,
    f"{os.cpu_count()} cores" if allc else "")
lst = find(ephem, r"ElementsListOneEpoch")
add("elements list, orbits per second", rate(lst, "items_per_second"), 0,
    "200 000 orbits, one epoch, file read included" if lst else "")
reader = run_benchmarks("bench_line_reader")
lines = find(reader, r"LineReaderFromFile")
add("line reader, lines per second", rate(lines, "items_per_second"), 0,
    "a 31 MB list in the page cache" if lines else "")
parsed = find(reader, r"ElementsRowsParsedOneThread")
add("elements rows parsed per second, one thread", rate(parsed, "items_per_second"), 0)

unc = run_benchmarks("bench_uncertainty")
one_orbit = find(unc, r"OneOrbit100EpochsOneCore")
add("uncertainty, 2000 samples x 100 epochs, one core, ms", ns(one_orbit) / 1e6 if one_orbit else None, 1)
unc_list = find(unc, r"List100Orbits100EpochsAllCores")
add("uncertainty, 100 orbits x 100 epochs, all cores, ms", ns(unc_list) / 1e6 if unc_list else None, 1,
    "2000 samples each" if unc_list else "")
catalogue = find(unc, r"Catalogue3794OrbitsOneEpoch/8")
add("uncertainty, 3794 orbits at one epoch, 8 threads, ms", ns(catalogue) / 1e6 if catalogue else None, 1,
    "2000 samples each" if catalogue else "")

headless = run_benchmarks("bench_headless_run")
run51 = find(headless, r"HeadlessRun51Passes/")
rec51 = find(headless, r"HeadlessRun51PassesRecorded")
add("plot run, 51 passes of 100 ms, none shown, ms", ns(run51) / 1e6 if run51 else None, 1,
    f"draw log and GIF: {ns(rec51) / 1e6:.1f} ms; 5100 ms if waited" if rec51 else "")

# --- the Sixth Orbit Catalog ----------------------------------------------------------
orb6 = run_benchmarks("bench_orb6")
parse = find(orb6, r"Orb6Parse2024OneCore")
add("ORB6 2024 copy parsed, one core, ms", ns(parse) / 1e6 if parse else None, 2, "3,794 orbits; aim < 20 ms")
whole = find(orb6, r"Orb6WholeCatalogueOneEpochAllCores")
add("ORB6 whole catalogue at one epoch, ms", ns(whole) / 1e6 if whole else None, 2,
    "read, parse, compute, write; aim < 50 ms")
sampled = find(orb6, r"Orb6WholeCatalogueOneEpochSampled/8")
add("ORB6 whole catalogue, its errors drawn, 8 cores, ms", ns(sampled) / 1e6 if sampled else None, 1,
    "2000 samples an orbit; aim < 1000 ms")

# --- start-up to the first output, against a plain C++ program --------------------
startup = run_benchmarks("bench_startup")
plain = find(startup, r"StartUpPlainProgram")
plain_ms = plain.get("median_ms") if plain else None
for label, pattern in (("plain C++ program", r"StartUpPlainProgram"),
                       ("orbitplot ephemeris --at", r"StartUpEphemeris"),
                       ("orbitplot --display=none", r"StartUpDisplayNone")):
    e = find(startup, pattern)
    ms = e.get("median_ms") if e else None
    note = f"{ms / plain_ms:.1f} x the plain program" if ms and plain_ms and e is not plain else ""
    add(f"start-up, {label}, ms", ms, 2, note)

# --- start-up to the first prompt ------------------------------------------------
def startup_seconds():
    """Spawn to the first byte of the introduction on a pipe."""
    start = time.perf_counter()
    child = subprocess.Popen([orbitplot, "--display=none"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             env={"PATH": "/usr/bin:/bin", "HOME": "/tmp"})
    seen = b""
    elapsed = None
    deadline = start + 10
    while time.perf_counter() < deadline:
        ready, _, _ = select.select([child.stdout], [], [], 0.5)
        if not ready:
            continue
        chunk = os.read(child.stdout.fileno(), 4096)
        if not chunk:
            break
        seen += chunk
        if b"This program" in seen:
            elapsed = time.perf_counter() - start
            break
    child.send_signal(signal.SIGTERM)
    child.stdin.close()
    child.wait()
    child.stdout.close()
    return elapsed


times = [t for t in (startup_seconds() for _ in range(31)) if t is not None]
add("start-up to the first prompt, ms", statistics.median(times) * 1e3 if times else None, 2,
    f"median of {len(times)} runs" if times else "no prompt seen")

# --- peak memory of a scripted run --------------------------------------------------
answers = "\n".join(["50.1284", "1994.5715", "0.59142", "7.4957", "136.336", "45.4", "149.161",
                     "1990", "0.01", "2040", "0", "n", "Sirius AB", "5"]) + "\n"
with tempfile.TemporaryFile() as stdin:
    stdin.write(answers.encode())
    stdin.seek(0)
    child = subprocess.Popen([orbitplot, "--display=none"], stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env={"PATH": "/usr/bin:/bin", "HOME": "/tmp"})
    start = time.perf_counter()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
child.returncode = os.waitstatus_to_exitcode(status)
ok = child.returncode == 0
add("peak memory, scripted run, MB", usage.ru_maxrss / 1024 if ok else None, 1,
    f"5001 passes in {wall:.2f} s" if ok else f"exit {child.returncode}")

# --- side by side in one run: the floor, numpy, a plain binary -------------------
# Whole processes, interleaved run by run, medians; the figures of the issue's
# yardsticks. One core: every process pinned to the last CPU this run may use.
# On a shared machine the medians of interleaved runs are what to compare.
one_cpu = str(sorted(os.sched_getaffinity(0))[-1])
source = sys.argv[2]
python = "/usr/bin/python3"


def paired(commands, runs):
    """Interleaved wall-clock medians (seconds) of whole processes, each
    pinned to one CPU, output sent to /dev/null; None where one fails."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            start = time.perf_counter()
            done = subprocess.run(["taskset", "-c", one_cpu] + argv, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL,
                                  env={"PATH": "/usr/bin:/bin", "HOME": "/tmp", "OPENBLAS_NUM_THREADS": "1",
                                       "OMP_NUM_THREADS": "1"})
            elapsed = time.perf_counter() - start
            if done.returncode not in (0, 5):  # 5: the catalogue's unusable lines, reported
                times[name] = None
            elif times[name] is not None:
                times[name].append(elapsed)
    return {name: statistics.median(t) if t else None for name, t in times.items()}


def ratio_row(measure, mine, theirs, note):
    value = mine / theirs if mine and theirs else None
    add(measure, value, 2, note)


floor = os.path.join(build, "floor_ephemeris")
sirius = ["50.1284", "1994.5715", None, "7.4957", "136.336", "45.4", "149.161"]
for ecc in ("0.59142", "0.999"):
    el = list(sirius)
    el[2] = ecc
    names = ["--period", "--periastron", "--eccentricity", "--axis", "--inclination", "--node", "--longitude"]
    options = [x for pair in zip(names, el) for x in pair]
    got = paired({"orbitplot": [orbitplot, "ephemeris", "--csv"] + options +
                                ["--from", "2000", "--to", "2099.9999", "--step", "0.0001"],
                  "floor": [floor] + el + ["2000", "0.0001", "1000000"]}, 7)
    ratio_row(f"one-core ephemeris / floor program, e = {ecc}", got["orbitplot"], got["floor"],
              f"1e6 rows CSV, {got['orbitplot'] or 0:.3f} s vs {got['floor'] or 0:.3f} s; aim <= 1.3")

catalogue = os.path.join(source, "tests", "data", "orb6", "orb6-formatted-2024.txt")
peer = os.path.join(source, "bench", "orb6_uncertainty_numpy.py")
if os.path.exists(catalogue) and os.path.exists(peer):
    got = paired({"orbitplot": [orbitplot, "ephemeris", "--orb6", catalogue, "--at", "2025", "--uncertainty"],
                  "numpy": [python, peer, catalogue, "2025"]}, 5)
    ratio_row("numpy script / orbitplot, --orb6 --uncertainty, one core", got["numpy"], got["orbitplot"],
              f"{got['numpy'] or 0:.2f} s vs {got['orbitplot'] or 0:.2f} s, 2000 samples an orbit; aim >= 2")
else:
    add("numpy script / orbitplot, --orb6 --uncertainty, one core", None, 2, "run from the source tree")

plain_program = os.path.join(build, "startup_plain")
sirius_options = ["--period", "50.1284", "--periastron", "1994.5715", "--eccentricity", "0.59142",
                  "--axis", "7.4957", "--inclination", "136.336", "--node", "45.4", "--longitude", "149.161"]
with tempfile.TemporaryDirectory() as scratch:
    got = paired({"plain": [plain_program],
                  "version": [orbitplot, "--version"],
                  "ephemeris": [orbitplot, "ephemeris"] + sirius_options + ["--at", "2025"],
                  "chart": [orbitplot, "chart"] + sirius_options + ["--out", os.path.join(scratch, "c.svg")]}, 41)
for name, aim in (("version", "; aim <= 2"), ("ephemeris", "; aim <= 2"), ("chart", "")):
    ratio_row(f"start-up, {name} / a plain binary", got[name], got["plain"],
              f"{(got[name] or 0) * 1e3:.1f} ms vs {(got['plain'] or 0) * 1e3:.1f} ms, whole processes{aim}")

# --- the table, and the machine it was taken on --------------------------------------
def machine():
    model = "unknown processor"
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in lscpu.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{model}, {len(os.sched_getaffinity(0))} cores (nproc), Linux {os.uname().release}"


print(f"machine: {machine()}")
width = max(len(r[0]) for r in rows)
vwidth = max(len(r[1]) for r in rows)
print(f"{'measure':<{width}}  {'value':>{vwidth}}  note")
print(f"{'-' * width}  {'-' * vwidth}  ----")
for measure, value, note in rows:
    print(f"{measure:<{width}}  {value:>{vwidth}}  {note}".rstrip())
PY
