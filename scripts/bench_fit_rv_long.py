#!/usr/bin/python3
"""orbitplot fit --rv on a long record that fits no orbit.

100,000 positions (theta and rho uniform over 1950-2020) and 100,000 epochs
of velocities of both stars (normal, 20 km/s about 0, said to be good to
1 km/s, over 1990-2020): noise, which no orbit fits. Two runs of
`orbitplot fit --rv --allow-flip`: from a start (the positions' refinement,
then the combined one) and without one (both searches, then the combined
refinements). Each is bounded by the refinements' limits of work and the
velocities' grid looking at a few thousand of the rows; this measures what
that bound costs. Held to two CPUs (taskset); medians of the wall times.

    scripts/bench_fit_rv_long.py build/default [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

START = ["--period", "37.2", "--periastron", "1985.3", "--eccentricity", "0.42", "--axis", "0.85",
         "--inclination", "63", "--node", "112", "--longitude", "205"]


def records(folder):
    rng = np.random.default_rng(5)
    n = 100000
    t = np.sort(rng.uniform(1950, 2020, n))
    positions = os.path.join(folder, "noise.csv")
    with open(positions, "w") as f:
        f.write("epoch,theta,rho\n")
        f.writelines(f"{a:.4f},{b:.3f},{c:.4f}\n"
                     for a, b, c in zip(t, rng.uniform(0, 360, n), rng.uniform(0.1, 2, n)))
    t = np.sort(rng.uniform(1990, 2020, n))
    velocities = os.path.join(folder, "rv.csv")
    with open(velocities, "w") as f:
        f.write("epoch,rv1,rv1_err,rv2,rv2_err\n")
        f.writelines(f"{a:.5f},{b:.3f},1.0,{c:.3f},1.0\n"
                     for a, b, c in zip(t, rng.normal(0, 20, n), rng.normal(0, 20, n)))
    return positions, velocities


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    orbitplot = os.path.join(build, "orbitplot")
    cpus = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])
    with tempfile.TemporaryDirectory() as folder:
        positions, velocities = records(folder)
        base = [orbitplot, "fit", "--observations", positions, "--rv", velocities, "--allow-flip"]
        cases = {"from a start": base + START, "without a start": base}
        times = {case: [] for case in cases}
        said = {}
        for _ in range(runs):
            for case, argv in cases.items():
                start = time.perf_counter()
                done = subprocess.run(["taskset", "-c", cpus] + argv, capture_output=True, text=True)
                times[case].append(time.perf_counter() - start)
                said[case] = f"exit {done.returncode}: " + done.stderr.strip().splitlines()[-1][:140]
    print(f"CPUs {cpus} of {os.cpu_count()}, load average {os.getloadavg()[0]:.1f}, medians of {runs}")
    for case in cases:
        print(f"{case:<16} {statistics.median(times[case]):>7.2f} s   {said[case]}")


if __name__ == "__main__":
    main()
