#!/usr/bin/python3
"""The peer of bench_combined's refinement: what an observer would write
instead of orbitplot fit --rv, scipy's least_squares on the same model
(positions in the plane of the sky, both stars' velocities) for a record of
the same size (14 positions, 171 velocities), from the same start. Prints
the median time of one fit over repeated runs, milliseconds."""
import time

import numpy as np
from scipy.optimize import least_squares

RNG = np.random.default_rng(111170)
TRUE = np.array([1.7314, 1965.47, 0.366, 0.0674, 66.6, 81.96, 351.9, 11.09, 20.76, -9.56])
START = np.array([1.73, 1965.5, 0.35, 0.067, 64, 82, 355, 10.0, 19.0, -9.0])


def kepler(M, e):
    E = M + e * np.sin(M)
    for _ in range(30):
        E = E - (E - e * np.sin(E) - M) / (1 - e * np.cos(E))
    return E


def anomaly(t, P, T, e):
    E = kepler(2 * np.pi * (t - T) / P, e)
    return 2 * np.arctan2(np.sqrt(1 + e) * np.sin(E / 2), np.sqrt(1 - e) * np.cos(E / 2)), 1 - e * np.cos(E)


def sky(p, t):
    P, T, e, a, i, node, w = p[:7]
    nu, q = anomaly(t, P, T, e)
    r = a * q
    u = nu + np.radians(w)
    X, Y = np.cos(u), np.sin(u) * np.cos(np.radians(i))
    theta = np.radians(node) + np.arctan2(Y, X)
    rho = r * np.hypot(X, Y)
    return rho * np.sin(theta), rho * np.cos(theta)


def velocity(p, t, secondary):
    P, T, e, _, _, _, w = p[:7]
    nu, _ = anomaly(t, P, T, e)
    f = np.cos(nu + np.radians(w)) + e * np.cos(np.radians(w))
    return p[9] + np.where(secondary, p[8] * f, -p[7] * f)


tp = np.linspace(1985.5, 2019.9, 14)
xs, ys = sky(TRUE, tp)
xs += RNG.normal(0, 0.004, 14)
ys += RNG.normal(0, 0.004, 14)
tv = np.linspace(1964.7, 1988.0, 142)
tv = np.concatenate([tv, tv[::5]])
sec = np.arange(tv.size) >= 142
rv = velocity(TRUE, tv, sec) + RNG.normal(0, 1.1, tv.size)


def residuals(p):
    x, y = sky(p, tp)
    return np.concatenate([(xs - x) / 0.004, (ys - y) / 0.004, (rv - velocity(p, tv, sec)) / 1.1])


times = []
for _ in range(30):
    t0 = time.perf_counter()
    fit = least_squares(residuals, START, x_scale="jac")
    times.append(time.perf_counter() - t0)
print(f"scipy least_squares combined fit: {1000 * np.median(times):.2f} ms median of {len(times)}, "
      f"P {fit.x[0]:.5f}, chi2 {2 * fit.cost:.1f}, {fit.nfev} evaluations")
