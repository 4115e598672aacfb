#!/usr/bin/python3
"""orbitplot's MCMC against emcee on the same problem, side by side.

Runs build/.../posterior_peer (our sampler: the same walkers and steps, one
temperature) on a measurements file, which also writes the problem: the
measures weighed as the fit weighs them, the priors, the fit's minimum and
errors. Then emcee (Debian's python3-emcee) with a vectorised numpy model
of the same likelihood and priors, in the same coordinates (ln P, mean
anomaly at the reference epoch, e, ln a, cos i, node, longitude), from the
same ball of walkers, for the same steps. Runs PAIRS such pairs (default
3), one after the other, and prints each pair's wall times and ratio, the
medians, the load average, and the last pair's 16/50/84 % quantiles of ln P,
e and cos i with their Monte Carlo errors.

    scripts/bench_posterior_emcee.py build/default [MEASUREMENTS] [WALKERS] [STEPS] [PAIRS]
"""
import math
import os
import subprocess
import sys
import tempfile
import time

import emcee
import numpy as np


def read_problem(path):
    prior = start = spread = None
    measures = []
    with open(path) as f:
        for line in f:
            word, *values = line.split()
            values = [float(v) for v in values]
            if word == "prior":
                prior = values
            elif word == "start":
                start = np.array(values)
            elif word == "spread":
                spread = np.array(values)
            elif word == "measure":
                measures.append(values)
    return prior, start, spread, np.array(measures)


def make_log_prob(prior, measures):
    p_low, p_high, a_low, a_high, reference = prior
    t = measures[:, 0]
    theta = np.radians(measures[:, 1])
    rho = measures[:, 2]
    w_along = 1 / measures[:, 3]
    w_across = 1 / measures[:, 4]
    s_th, c_th = np.sin(theta), np.cos(theta)
    bounds = (math.log(p_low), math.log(p_high), math.log(a_low), math.log(a_high))

    def log_prob(q):  # q: walkers x 7
        lnp, m0, e, lna, cosi, node, omega = q.T
        ok = (lnp >= bounds[0]) & (lnp <= bounds[1]) & (e >= 0) & (e < 1) & (np.abs(cosi) <= 1)
        ok &= (lna >= bounds[2]) & (lna <= bounds[3])
        out = np.full(q.shape[0], -np.inf)
        if not ok.any():
            return out
        lnp, m0, e, lna, cosi, node, omega = (v[ok] for v in (lnp, m0, e, lna, cosi, node, omega))
        P = np.exp(lnp)
        a = np.exp(lna)
        m0r = np.radians(((m0 + 180) % 360) - 180)
        T = reference - m0r / (2 * np.pi) * P
        M = 2 * np.pi / P[:, None] * (t[None, :] - T[:, None])
        ee = e[:, None]
        E = M + ee * np.sin(M)
        for _ in range(30):  # Newton's method, vectorised
            E = E - (E - ee * np.sin(E) - M) / (1 - ee * np.cos(E))
        X = np.cos(E) - ee
        Y = np.sqrt(1 - ee * ee) * np.sin(E)
        n, w = np.radians(node), np.radians(omega)
        cn, sn, cw, sw = np.cos(n), np.sin(n), np.cos(w), np.sin(w)
        A = a * (cw * cn - sw * sn * cosi)
        B = a * (cw * sn + sw * cn * cosi)
        F = a * (-sw * cn - cw * sn * cosi)
        G = a * (-sw * sn + cw * cn * cosi)
        x = B[:, None] * X + G[:, None] * Y
        y = A[:, None] * X + F[:, None] * Y
        along = s_th * x + c_th * y
        across = c_th * x - s_th * y
        chi2 = ((w_along * (rho - along)) ** 2 + (w_across * across) ** 2).sum(axis=1)
        out[ok] = -0.5 * chi2
        return out

    return log_prob


def quantiles(values):
    values = np.sort(values)
    return [float(np.quantile(values, q)) for q in (0.15865525393145707, 0.5, 0.8413447460685429)]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    here = os.path.dirname(os.path.abspath(__file__))
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "tests/data/measurements/hds1556.csv")
    walkers = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    steps = int(sys.argv[4]) if len(sys.argv) > 4 else 4000
    pairs = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    problem = tempfile.NamedTemporaryFile(suffix=".txt", delete=False).name
    print(f"data {os.path.basename(data)}, {walkers} walkers, {steps} steps, the second half kept, "
          f"{pairs} pairs; load average before {os.getloadavg()[0]:.1f}")
    print(f"{'pair':6} {'orbitplot s':>12} {'emcee s':>9} {'ratio':>7}")
    times = []
    for pair in range(pairs):
        ours = subprocess.run([os.path.join(build, "posterior_peer"), data, problem, str(walkers), str(steps)],
                              check=True, capture_output=True, text=True).stdout
        fields = {line.split()[0]: line.split()[1:] for line in ours.splitlines()}
        prior, start, spread, measures = read_problem(problem)
        log_prob = make_log_prob(prior, measures)
        rng = np.random.default_rng(2024)
        p0 = start + spread * rng.standard_normal((walkers, 7))
        p0[:, 2] = np.abs(p0[:, 2])
        sampler = emcee.EnsembleSampler(walkers, 7, log_prob, vectorize=True)
        began = time.perf_counter()
        sampler.run_mcmc(p0, steps, progress=False)
        seconds = time.perf_counter() - began
        ours_seconds = float(fields["seconds"][0])
        times.append((ours_seconds, seconds))
        print(f"{pair + 1:<6} {ours_seconds:12.3f} {seconds:9.3f} {seconds / ours_seconds:7.1f}")
    os.unlink(problem)
    ours_median = float(np.median([t[0] for t in times]))
    emcee_median = float(np.median([t[1] for t in times]))
    ratios = sorted(t[1] / t[0] for t in times)
    print(f"{'median':6} {ours_median:12.3f} {emcee_median:9.3f} {float(np.median(ratios)):7.1f}"
          f"  (ratio range {ratios[0]:.1f} to {ratios[-1]:.1f}; orbitplot on {fields['threads'][0]} threads, "
          f"emcee numpy in one process; load average after {os.getloadavg()[0]:.1f})")
    chain = sampler.get_chain(discard=steps // 2, flat=True)
    try:
        tau = float(np.max(sampler.get_autocorr_time(discard=steps // 2, quiet=True)))
    except Exception:
        tau = float("nan")
    ess = walkers * (steps - steps // 2) / tau
    print(f"tau      orbitplot {float(fields['tau'][0]):.1f} (its own estimate), emcee {tau:.1f}; "
          f"{len(measures)} measures")
    columns = {"lnP": chain[:, 0], "e": chain[:, 2], "cosi": chain[:, 4]}
    print(f"{'':6} {'orbitplot 16/50/84 %':>36}   {'emcee 16/50/84 %':>36}   agree (3 MC errors)")
    for name, values in columns.items():
        mine = [float(v) for v in fields[name]]
        theirs = quantiles(values)
        width = (theirs[2] - theirs[0]) / 2
        mc = 3 * width * math.sqrt(2 / max(ess, 1))  # both sides' Monte Carlo error, combined
        ok = all(abs(a - b) <= mc * 1.6 for a, b in zip(mine, theirs))
        print(f"{name:6} {mine[0]:12.6g}{mine[1]:12.6g}{mine[2]:12.6g}   {theirs[0]:12.6g}{theirs[1]:12.6g}"
              f"{theirs[2]:12.6g}   {'yes' if ok else 'NO'}")


if __name__ == "__main__":
    main()
