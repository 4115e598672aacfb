#!/usr/bin/python3
"""What an observer would write with numpy instead of

    orbitplot ephemeris --orb6 FILE --at EPOCH --uncertainty

for the formatted listing of the Sixth Orbit Catalog: read the two lines of
each orbit by their columns, draw 2000 element sets from the formal errors
(vectorised over the samples), solve Kepler's equation for all of them at
once, and write one CSV row per orbit with theta and rho, their circular and
plain standard deviations and 68 % intervals. The benchmark peer of the
catalogue run (scripts/bench.sh runs both side by side).

    bench/orb6_uncertainty_numpy.py FILE EPOCH [SAMPLES] > out.csv
"""
import sys

import numpy as np

DEG = np.pi / 180


def columns(header):
    """Start and end of each field of the first header line, by its dots."""
    spans, start = [], None
    for k, ch in enumerate(header + " "):
        if ch != " " and start is None:
            start = k
        elif ch == " " and start is not None:
            spans.append((start, k))
            start = None
    return spans


def number(text):
    text = text.strip()
    if text in ("", "."):
        return None
    try:
        return float(text)
    except ValueError:
        return None


def besselian_from_jd(jd):
    return 1900.0 + (jd - 2415020.31352) / 365.242198781


def read_orbits(path):
    with open(path, encoding="latin-1") as f:
        lines = [line.rstrip("\r\n") for line in f]
    spans = columns(lines[0])
    spans[0:2] = [(spans[0][0], spans[1][1])]  # "RA,Dec (J2000)...."
    # Fields of the first line: RA,Dec WDS DD HD V1 P a i Node T e omega EQNX G N P E REF
    f = {name: spans[k] for k, name in enumerate(
        ["radec", "wds", "dd", "hd", "v1", "P", "a", "i", "node", "T", "e", "omega", "eqnx", "grade"])}
    f["ref"] = spans[-1]
    cut = lambda line, name, extra=0: line[f[name][0]:f[name][1] + extra]
    orbits = []
    k = 2
    while k + 1 < len(lines):
        first, second = lines[k], lines[k + 1]
        if not first.strip():
            k += 1
            continue
        k += 2
        grade = cut(first, "grade").strip()
        if grade in ("8", "9"):
            continue
        # Values carry their unit in the column after the field (the '*').
        P, Pu = number(cut(first, "P")[:-1]), cut(first, "P")[-1:]
        a, au = number(cut(first, "a")[:-1]), cut(first, "a")[-1:]
        T, Tu = number(cut(first, "T")[:-1]), cut(first, "T")[-1:]
        values = [P, T, number(cut(first, "e")), a, number(cut(first, "i")),
                  number(cut(first, "node")[:-1]), number(cut(first, "omega"))]
        if any(v is None for v in values):
            continue
        p_scale = {"m": 1 / 525960.0, "h": 1 / 8766.0, "d": 1 / 365.25, "y": 1.0, "c": 100.0}.get(Pu)
        a_scale = {"a": 1.0, "m": 1e-3, "M": 60.0, "u": 1e-6}.get(au)
        if p_scale is None or a_scale is None or Tu not in "dmyc" or not Tu:
            continue
        errors = [number(cut(second, "P")[:-1]), number(cut(second, "T")[:-1]), number(cut(second, "e")),
                  number(cut(second, "a")[:-1]), number(cut(second, "i")),
                  number(cut(second, "node")[:-1]), number(cut(second, "omega"))]
        errors = [0.0 if x is None else x for x in errors]
        values[0] *= p_scale
        errors[0] *= p_scale
        values[3] *= a_scale
        errors[3] *= a_scale
        if Tu == "d":
            values[1], errors[1] = besselian_from_jd(values[1] + 2400000), errors[1] / 365.242198781
        elif Tu == "m":
            values[1], errors[1] = besselian_from_jd(values[1] + 2400000.5), errors[1] / 365.242198781
        elif Tu == "c":
            values[1], errors[1] = values[1] * 100, errors[1] * 100
        if not (values[0] > 0 and 0 <= values[2] < 1 and values[3] >= 0):
            continue
        radec = cut(first, "radec")
        ra = (int(radec[0:2]) + int(radec[2:4]) / 60 + float(radec[4:9]) / 3600) * 15
        dec = int(radec[10:12]) + int(radec[12:14]) / 60 + float(radec[14:18]) / 3600
        if radec[9] == "-":
            dec = -dec
        equinox = number(cut(first, "eqnx")) or 2000.0
        name = (cut(first, "wds").strip(), " ".join(cut(first, "dd", 1).split()), cut(first, "ref", 8).strip())
        orbits.append((name, np.array(values), np.array(errors), ra, dec, equinox))
    return orbits


def positions(t, P, T, e, a, i, node, omega):
    """theta (degrees, [0, 360)), rho and E (degrees) for arrays of elements."""
    M = np.mod(2 * np.pi * (t - T) / P, 2 * np.pi)
    E = M + e * np.sin(M)
    for _ in range(50):
        step = (E - e * np.sin(E) - M) / (1 - e * np.cos(E))
        E = E - step
        if np.all(np.abs(step) < 1e-12):
            break
    nu = 2 * np.arctan(np.sqrt((1 + e) / (1 - e)) * np.tan(E / 2))
    r = a * (1 - e * np.cos(E))
    u = nu + omega * DEG
    x = np.cos(u)
    y = np.sin(u) * np.cos(i * DEG)
    theta = np.mod(np.arctan2(y, x) / DEG + node, 360)
    rho = r * np.hypot(x, y)
    return theta, rho, np.mod(E / DEG, 360)


def main():
    path, epoch = sys.argv[1], float(sys.argv[2])
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rng = np.random.default_rng(2024)
    out = ["wds,discoverer,reference,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg,theta_sigma_deg,"
           "rho_sigma_arcsec,theta_lo_deg,theta_hi_deg,rho_lo_arcsec,rho_hi_arcsec"]
    for name, values, errors, ra, dec, equinox in read_orbits(path):
        shift = 0.00557 * np.sin(ra * DEG) / np.cos(dec * DEG) * (epoch - equinox)
        theta, rho, E = positions(epoch, *values)
        theta = np.mod(theta + shift, 360)
        draws = values + errors * rng.standard_normal((samples * 2, 7))
        good = (draws[:, 0] > 0) & (draws[:, 2] >= 0) & (draws[:, 2] < 1) & (draws[:, 3] >= 0)
        draws = draws[good][:samples]
        if len(draws) < 2:
            continue
        st, sr, _ = positions(epoch, *draws.T)
        st = np.mod(st + shift, 360)
        mean = np.arctan2(np.sin(st * DEG).sum(), np.cos(st * DEG).sum()) / DEG
        dev = np.mod(st - mean + 180, 360) - 180
        R = np.hypot(np.sin(st * DEG).mean(), np.cos(st * DEG).mean())
        sigma_t = np.sqrt(-2 * np.log(min(R, 1.0))) / DEG if R > 0 else np.inf
        lo, hi = np.mod(mean + np.quantile(dev, [0.15865525393145705, 0.84134474606854295]), 360)
        rlo, rhi = np.quantile(sr, [0.15865525393145705, 0.84134474606854295])
        fields = [theta, rho, E, sigma_t, sr.std(ddof=1), lo, hi, rlo, rhi]
        text = ['"' + n + '"' if "," in n else n for n in name]
        out.append(",".join(text + [repr(epoch)] + [repr(float(v)) for v in fields]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
