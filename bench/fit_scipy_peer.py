#!/usr/bin/python3
"""The peer of orbitplot fit on a long record: what an observer would write
instead, scipy's least_squares on the seven elements, residuals in the plane
of the sky (x = rho sin theta, y = rho cos theta) with equal weights, from
a start given on the command line (no search: one local fit). Kepler's
equation by Newton's method on numpy arrays.

    fit_scipy_peer.py MEASUREMENTS.csv P T e a i node omega

Prints the chi2, the function evaluations and scipy's status."""
import sys

import numpy as np
from scipy.optimize import least_squares


def kepler(M, e):
    E = M + e * np.sin(M)
    for _ in range(30):
        step = (E - e * np.sin(E) - M) / (1 - e * np.cos(E))
        E = E - step
        if np.max(np.abs(step)) < 1e-12:
            break
    return E


def sky(p, t):
    P, T, e, a, i, node, w = p
    e = min(max(e, 0.0), 0.9999)
    E = kepler(2 * np.pi * (t - T) / P, e)
    nu = 2 * np.arctan2(np.sqrt(1 + e) * np.sin(E / 2), np.sqrt(1 - e) * np.cos(E / 2))
    r = a * (1 - e * np.cos(E))
    u = nu + np.radians(w)
    X, Y = np.cos(u), np.sin(u) * np.cos(np.radians(i))
    theta = np.radians(node) + np.arctan2(Y, X)
    rho = r * np.hypot(X, Y)
    return rho * np.sin(theta), rho * np.cos(theta)


def main():
    data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1, usecols=(0, 1, 2))
    t, theta, rho = data[:, 0], np.radians(data[:, 1]), data[:, 2]
    xs, ys = rho * np.sin(theta), rho * np.cos(theta)
    start = np.array([float(v) for v in sys.argv[2:9]])

    def residuals(p):
        x, y = sky(p, t)
        return np.concatenate([xs - x, ys - y])

    lower = [1e-3, -np.inf, 0, 0, -np.inf, -np.inf, -np.inf]
    upper = [np.inf, np.inf, 0.9999, np.inf, np.inf, np.inf, np.inf]
    fit = least_squares(residuals, start, bounds=(lower, upper), x_scale="jac")
    print(f"chi2 {2 * fit.cost:.6g} nfev {fit.nfev} njev {fit.njev} status {fit.status}")


if __name__ == "__main__":
    main()
