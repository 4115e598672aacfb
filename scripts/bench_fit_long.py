#!/usr/bin/python3
"""orbitplot fit on 100,000 measurements, side by side with scipy.

Two records of 100,000 rows over 1950-2020: noise (theta and rho uniform,
no orbit in it) and an orbit (P 37.2 y, e 0.42, a 0.85") with noise of
0.02" in x and y and a tenth of the measures reversed by 180 degrees. On
each: `orbitplot fit --allow-flip` without a start (the whole search: grid,
refinements, flips) against bench/fit_scipy_peer.py, scipy's least_squares
from a start (only a local fit: for the orbit its unreversed measures from
the true elements, for the noise a fixed start), the work users would
write instead. Both held to the same two CPUs (taskset), interleaved run by
run; medians of the wall times and their ratio.

    scripts/bench_fit_long.py build/default [RUNS]
"""
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

ORBIT = (37.2, 1985.3, 0.42, 0.85, 63.0, 112.0, 205.0)


def sky(p, t):
    P, T, e, a, i, node, w = p
    M = 2 * math.pi * (t - T) / P
    E = M.copy()
    for _ in range(50):
        E = E - (E - e * np.sin(E) - M) / (1 - e * np.cos(E))
    nu = 2 * np.arctan2(math.sqrt(1 + e) * np.sin(E / 2), math.sqrt(1 - e) * np.cos(E / 2))
    r = a * (1 - e * np.cos(E))
    u = nu + math.radians(w)
    X, Y = np.cos(u), np.sin(u) * math.cos(math.radians(i))
    theta = math.radians(node) + np.arctan2(Y, X)
    rho = r * np.hypot(X, Y)
    return rho * np.sin(theta), rho * np.cos(theta)


def write(path, t, theta, rho):
    with open(path, "w") as f:
        f.write("epoch,theta,rho\n")
        f.writelines(f"{a:.4f},{b:.3f},{c:.4f}\n" for a, b, c in zip(t, theta, rho))


def records(folder):
    rng = np.random.default_rng(28)
    n = 100000
    t = np.sort(rng.uniform(1950, 2020, n))
    noise = os.path.join(folder, "noise.csv")
    write(noise, t, rng.uniform(0, 360, n), rng.uniform(0.1, 2, n))
    x, y = sky(ORBIT, t)
    x = x + rng.normal(0, 0.02, n)
    y = y + rng.normal(0, 0.02, n)
    theta = np.degrees(np.arctan2(x, y)) % 360
    reversed_ = rng.uniform(size=n) < 0.1
    orbit = os.path.join(folder, "orbit.csv")
    write(orbit, t, np.where(reversed_, (theta + 180) % 360, theta), np.hypot(x, y))
    # The peer cannot choose which measures are reversed: it gets them as
    # they were made.
    plain = os.path.join(folder, "orbit-unreversed.csv")
    write(plain, t, theta, np.hypot(x, y))
    return noise, orbit, plain


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    orbitplot = os.path.join(build, "orbitplot")
    peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench", "fit_scipy_peer.py")
    cpus = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])
    env = {"PATH": "/usr/bin:/bin", "HOME": "/tmp", "OPENBLAS_NUM_THREADS": "2", "OMP_NUM_THREADS": "2"}
    with tempfile.TemporaryDirectory() as folder:
        noise, orbit, plain = records(folder)
        cases = {
            "noise": ([orbitplot, "fit", "--observations", noise, "--allow-flip"],
                      ["/usr/bin/python3", peer, noise, "10", "1985", "0.5", "1", "60", "30", "45"]),
            "orbit, 10 % reversed": ([orbitplot, "fit", "--observations", orbit, "--allow-flip"],
                                     ["/usr/bin/python3", peer, plain] + [str(v) for v in ORBIT]),
        }
        times = {(case, side): [] for case in cases for side in ("orbitplot", "scipy")}
        said = {}
        for _ in range(runs):
            for case, (ours, theirs) in cases.items():
                for side, argv in (("orbitplot", ours), ("scipy", theirs)):
                    start = time.perf_counter()
                    done = subprocess.run(["taskset", "-c", cpus] + argv, capture_output=True, text=True, env=env)
                    times[(case, side)].append(time.perf_counter() - start)
                    lines = [l for l in (done.stdout + done.stderr).splitlines()
                             if l.startswith(("result", "period ", "chi2")) or "orbitplot fit:" in l]
                    said[(case, side)] = f"exit {done.returncode}: " + " | ".join(l.strip()[:90] for l in lines[:4])
    print(f"CPUs {cpus} of {os.cpu_count()}, load average {os.getloadavg()[0]:.1f}, medians of {runs}")
    print(f"{'record (100,000 rows)':<24} {'orbitplot s':>11} {'scipy s':>8} {'ratio':>6}")
    for case in cases:
        ours = statistics.median(times[(case, "orbitplot")])
        theirs = statistics.median(times[(case, "scipy")])
        print(f"{case:<24} {ours:>11.2f} {theirs:>8.2f} {ours / theirs:>6.2f}")
    for (case, side), text in said.items():
        print(f"  {case}, {side}: {text}")


if __name__ == "__main__":
    main()
