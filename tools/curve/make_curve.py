#!/usr/bin/python3
# Makes dsp/SaturationCurveData.cpp, the 8001-point saturation curve of the op-amp stages.
# Run from the repository root:  /usr/bin/python3 tools/curve/make_curve.py
# (needs Debian's python3-numpy; prints the fitted figures, fails loudly if a check is violated;
# "--check-only" verifies the committed data file without rewriting it).
#
# Entry i is the stage's output voltage (from ground) for the nominal input 4 - i/1000 V; the
# bias point is 4.5 V. The curve is built as the running sum of its per-index drop
# s(k) = y(k) - y(k+1): s is a cubic B-spline in k, zero up to the corner of the flat top, that
# rises smoothly to the unit slope (just under 1 mV per index), stays there through the linear
# middle and decays smoothly into the slowly falling lower end. The spline is the smoothest one
# (least squared second difference of s) that passes exactly through the measured rows, gives
# the measured lookup results, and keeps s inside the bounds the curve's shape demands (bounds
# the smoothest spline breaks are held by stiff springs). The result is rounded to whole
# microvolts, and the rounded data are then checked as the table object reads them.
import os
import sys

import numpy as np

POINTS = 8001
BIAS_UV = 4500000  # bias point, microvolts from ground

# Measured rows: index -> stored value (volts from ground).
ROWS = {
    0: "7.476274", 183: "7.476274", 184: "7.476273", 300: "7.475353", 500: "7.470361",
    700: "7.460600", 900: "7.441729", 1000: "7.423193", 1100: "7.383450", 1200: "7.299285",
    1300: "7.199911", 2000: "6.499947", 3000: "5.499979", 4000: "4.500011", 4001: "4.499011",
    5000: "3.500043", 6000: "2.500074", 6700: "1.800110", 6800: "1.700726", 6900: "1.616419",
    7000: "1.576525", 7200: "1.548841", 7500: "1.537613", 7997: "1.531893", 7998: "1.531891",
    8000: "1.531887",
}

# Measured lookups: input volts -> result (volts around the bias point).
LOOKUPS = [(-4.0, -2.968107), (-3.0, -2.923695), (-1.0, -1.000582), (0.0, -0.000489),
           (1.0, 0.999604), (3.0, 2.923162), (4.0, 2.976274)]
LOOKUP_TOLERANCE = 5e-7
LARGEST_LOOKUP = "2.9762741"   # to seven decimals
SMALLEST_LOOKUP = "-2.9681090"

TOP_UV = 2976274       # flat top, microvolts around the bias point
FLAT_LAST = 183        # last index of the flat top
CORNER = 181.0         # where the drop s starts to rise from zero
MIDDLE = (1300, 6700)  # unit-slope band
TAIL_FROM = 7900       # last entries fall by 2 to 3 uV per index

# Table grid of the lookup (see SaturationTable).
EPSILON = 1e-18
CLAMP_HIGH = 3.9970003749531307
CLAMP_LOW = -3.9970003749531307
CLAMP_HIGH_INDEX = 3
CLAMP_LOW_INDEX = 7997
ORIGIN = 4.0
SCALE = 1000.1250000000001


def row_uv(text):
    whole, frac = text.split(".")
    return int(whole) * 1000000 + int(frac) - BIAS_UV


# ---------------------------------------------------------------------------------------------
# Fit


def bspline_basis(knots, x):
    """Cubic B-spline basis on a clamped knot vector, evaluated at the points x."""
    t = np.concatenate([[knots[0]] * 3, knots, [knots[-1]] * 3])
    n = len(t) - 4
    b = np.zeros((len(x), len(t) - 1))
    for j in range(len(t) - 1):
        if t[j] < t[j + 1]:
            b[:, j] = (x >= t[j]) & (x < t[j + 1])
    b[x == t[-1], np.nonzero(t[:-1] < t[1:])[0][-1]] = 1.0
    for d in range(1, 4):
        nb = np.zeros((len(x), len(t) - 1 - d))
        for j in range(len(t) - 1 - d):
            left = t[j + d] - t[j]
            right = t[j + d + 1] - t[j + 1]
            if left > 0:
                nb[:, j] += (x - t[j]) / left * b[:, j]
            if right > 0:
                nb[:, j] += (t[j + d + 1] - x) / right * b[:, j + 1]
        b = nb
    return b[:, :n]


def catmull_rom_weights(t):
    """Weights of values[i-1..i+2] in the lookup's cubic at fraction t."""
    return np.array([-0.5 * t ** 3 + t * t - 0.5 * t,
                     1.5 * t ** 3 - 2.5 * t * t + 1.0,
                     -1.5 * t ** 3 + 2.0 * t * t + 0.5 * t,
                     0.5 * t ** 3 - 0.5 * t * t])


def fit():
    knots = np.concatenate([np.arange(CORNER, 1500.0, 20.0), np.arange(1500.0, 6500.0, 250.0),
                            np.arange(6500.0, 7600.0, 20.0), np.arange(7600.0, 8000.0, 50.0),
                            [8000.0]])
    k = np.arange(0, POINTS - 1, dtype=float)            # drop index: s(k) = y(k) - y(k+1)
    basis = bspline_basis(knots, np.clip(k, CORNER, 8000.0))
    basis[k < CORNER, :] = 0.0
    basis = basis[:, 1:]                                  # s(CORNER) = 0: the knee starts flat
    ncoef = basis.shape[1]
    # y(i) = TOP - sum_{k < i} s(k)
    ymat = np.zeros((POINTS, ncoef))
    ymat[1:, :] = -np.cumsum(basis, axis=0)
    ytop = float(TOP_UV)

    eq_rows, eq_rhs = [], []
    ineq = []   # (row, lower, upper) on row @ c

    def y_bound(i, lo, hi):
        ineq.append((ymat[i], lo - ytop, hi - ytop))

    for i, text in ROWS.items():
        target = float(row_uv(text))
        if i in (184, 4001, 7998):
            y_bound(i, target - 0.45, target + 0.45)
        elif i <= FLAT_LAST:
            continue
        else:
            eq_rows.append(ymat[i])
            eq_rhs.append(target - ytop)
    y_bound(FLAT_LAST, ytop - 0.45, ytop)

    for v, want in LOOKUPS:
        v = v + EPSILON
        if v >= CLAMP_HIGH or v <= CLAMP_LOW:
            continue
        pos = (ORIGIN - v) * SCALE
        i = int(pos)
        w = catmull_rom_weights(pos - i)
        row = w @ ymat[i - 1:i + 3]
        rhs = want * 1e6 - ytop * w.sum()
        if abs(v) > 2.0:   # on the knees the result pins the local slope
            eq_rows.append(row)
            eq_rhs.append(rhs)
        else:              # on the middle it follows from the rows
            ineq.append((row, rhs - 0.3, rhs + 0.3))

    lo_s = np.zeros(len(k))
    hi_s = np.full(len(k), 1000.0)
    band = (k >= MIDDLE[0]) & (k < MIDDLE[1])
    lo_s[band] = 999.02
    hi_s[band] = 999.98
    lo_s[k >= 7000] = 2.0
    hi_s[k >= TAIL_FROM] = 2.98
    active_from = int(np.ceil(CORNER))
    for j in list(range(active_from, len(k), 4)) + [len(k) - 1]:
        ineq.append((basis[j], lo_s[j], hi_s[j]))
    # The knees are one-sided: the drop only grows into the middle and only shrinks after it.
    for j in range(active_from, MIDDLE[0], 4):
        ineq.append((basis[j + 4] - basis[j], 0.0, np.inf))
    for j in range(MIDDLE[1], len(k) - 4, 4):
        ineq.append((basis[j] - basis[j + 4], 0.0, np.inf))

    d2 = basis[2:] - 2.0 * basis[1:-1] + basis[:-2]
    hess = d2.T @ d2 + 1e-9 * np.eye(ncoef)

    ineq_rows = np.array([r for r, _, _ in ineq])
    ineq_lo = np.array([lo for _, lo, _ in ineq])
    ineq_hi = np.array([hi for _, _, hi in ineq])
    a_eq = np.array(eq_rows)
    b_eq = np.array(eq_rhs)

    # Bounds that the smoothest spline breaks are held by stiff quadratic springs at the bound
    # (equality rows stay exact); springs are added until no bound is broken.
    stiffness = 1e6
    active = {}  # constraint index -> bound value
    m = a_eq.shape[0]
    for _ in range(400):
        idx = sorted(active)
        hq = hess.copy()
        rhs = np.zeros(ncoef)
        if idx:
            rows = ineq_rows[idx]
            hq += stiffness * rows.T @ rows
            rhs += stiffness * rows.T @ np.array([active[j] for j in idx])
        kkt = np.zeros((ncoef + m, ncoef + m))
        kkt[:ncoef, :ncoef] = hq
        kkt[:ncoef, ncoef:] = a_eq.T
        kkt[ncoef:, :ncoef] = a_eq
        c = np.linalg.solve(kkt, np.concatenate([rhs, b_eq]))[:ncoef]
        vals = ineq_rows @ c
        viol = np.maximum(ineq_lo - vals, vals - ineq_hi)
        viol[idx] = 0.0
        worst = [j for j in np.argsort(-viol)[:30] if viol[j] > 1e-3]
        if not worst:
            return ymat @ c + ytop, basis @ c
        for j in worst:
            active[j] = ineq_lo[j] if vals[j] < ineq_lo[j] else ineq_hi[j]
    sys.exit("curve fit: the bounds did not settle")


# ---------------------------------------------------------------------------------------------
# Checks on the rounded data, read back exactly as the table object reads it


def lookup(values, v):
    v = v + EPSILON
    if v >= CLAMP_HIGH:
        return values[CLAMP_HIGH_INDEX]
    if v <= CLAMP_LOW:
        return values[CLAMP_LOW_INDEX]
    pos = (ORIGIN - v) * SCALE
    i = int(pos)
    t = pos - i
    pm, p0, p1, p2 = values[i - 1], values[i], values[i + 1], values[i + 2]
    f = pm * 0.5
    g = p2 * 0.5
    return (((p0 * 1.5 - (p1 * 1.5 + f)) + g) * ((t * t) * t) + (t * t) * (((p1 * 2 - g) + pm) - p0 * 2.5)
            + (p1 * 0.5 - f) * t + p0)


def check(texts):
    failures = []

    def need(ok, what):
        if not ok:
            failures.append(what)

    need(len(texts) == POINTS, "point count")
    uv = []
    for i, s in enumerate(texts):
        whole, _, frac = s.partition(".")
        need(len(frac) == 6 and whole.isdigit() and frac.isdigit(), f"six decimals at {i}")
        uv.append(int(whole) * 1000000 + int(frac) - BIAS_UV)
    uv = np.array(uv)
    for i, text in ROWS.items():
        need(texts[i] == text, f"row {i}: {texts[i]} != {text}")
    drop = uv[:-1] - uv[1:]
    need(np.all(drop >= 0), "monotonically non-increasing")
    need(np.all(uv[:FLAT_LAST + 1] == TOP_UV), "flat top 0..183")
    need(uv[FLAT_LAST + 1] < TOP_UV, "flat top ends at 183")
    lo, hi = MIDDLE
    mid = np.arange(lo, hi + 1)
    need(np.all(np.abs(uv[mid] - (4000000 - 1000 * mid)) <= 110), "middle within 1.1e-4")
    need(np.all(np.abs(drop[lo:hi] - 1000) <= 1), "middle neighbours differ by 0.001")
    need(np.any(uv[mid] != 4000000 - 1000 * mid), "middle is not the bare line")
    # Smooth knees: the drop only grows from the flat top into the middle and only shrinks after
    # it (rounding may wobble it by one microvolt).
    need(np.all(drop[FLAT_LAST + 2:lo] >= drop[FLAT_LAST + 1:lo - 1] - 1), "upper knee bends one way")
    need(np.all(drop[hi + 1:] <= drop[hi:-1] + 1), "lower knee bends one way")
    tail = drop[TAIL_FROM:]
    need(np.all((tail >= 2) & (tail <= 3)), "tail falls by 2 to 3 uV per index")

    values = [float(s) - 4.5 for s in texts]
    figures = {}
    for v, want in LOOKUPS:
        got = lookup(values, v)
        figures[v] = got
        need(abs(got - want) <= LOOKUP_TOLERANCE, f"Lookup({v}) = {got:.9f}, want {want}")
    below = np.nextafter(CLAMP_HIGH, 0.0)
    above = np.nextafter(CLAMP_LOW, 0.0)
    need(abs(lookup(values, below) - values[3]) <= 1e-12, "continuous at the upper clamp")
    need(abs(lookup(values, above) - values[7998]) <= 1e-11, "values[7998] just above the lower clamp")
    # Sweep every interval of the table grid, finely near the corner of the flat top.
    results = []
    fine = np.concatenate([np.arange(3.0, 7998.0, 1.0 / 64.0), np.arange(178.0, 190.0, 1.0 / 4096.0)])
    for pos in fine:
        results.append(lookup(values, ORIGIN - pos / SCALE))
    results.append(lookup(values, above))
    largest, smallest = max(results), min(results)
    need(f"{largest:.7f}" == LARGEST_LOOKUP and largest - values[0] < 1e-7,
         f"largest lookup {largest:.10f}")
    need(f"{smallest:.7f}" == SMALLEST_LOOKUP, f"smallest lookup {smallest:.10f}")
    figures["largest"] = largest
    figures["smallest"] = smallest
    return failures, figures, uv


# ---------------------------------------------------------------------------------------------


def render(texts):
    lines = [
        "// Generated by tools/curve/make_curve.py; do not edit.",
        "// Regenerate with: /usr/bin/python3 tools/curve/make_curve.py   (from the repository root)",
        "//",
        "// The measured saturation curve of the op-amp stages: entry i is the output voltage from",
        "// ground for the nominal input 4 - i/1000 V (bias point 4.5 V). Flat top 7.476274 V for",
        "// indices 0..183, unit slope from 1300 to 6700, soft lower limit ending at 1.531887 V.",
        '#include "SaturationCurve.h"',
        "",
        "const double kSaturationCurve[kSaturationCurvePoints] = {",
    ]
    for start in range(0, POINTS, 8):
        lines.append("    " + ", ".join(texts[start:start + 8]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    out = os.path.join(root, "dsp", "SaturationCurveData.cpp")
    if "--check-only" in sys.argv:
        with open(out) as f:
            body = f.read().split("{", 1)[1].split("}", 1)[0]
        texts = [s.strip() for s in body.split(",") if s.strip()]
    else:
        y, s = fit()
        n = np.rint(y).astype(np.int64) + BIAS_UV
        texts = [f"{v // 1000000}.{v % 1000000:06d}" for v in n]
        print(f"fit: max |y - rounded| before rounding check {np.max(np.abs(y - np.rint(y))):.3f} uV; "
              f"drop at 1000 {s[1000]:.2f} uV, at 4000 {s[4000]:.3f} uV, at 7000 {s[7000]:.2f} uV, "
              f"at 7999 {s[7999]:.3f} uV")
    failures, figures, _ = check(texts)
    for key, val in figures.items():
        print(f"Lookup {key}: {val:.10f}")
    if failures:
        for f in failures:
            print("FAILED:", f, file=sys.stderr)
        sys.exit(1)
    if "--check-only" not in sys.argv:
        with open(out, "w") as f:
            f.write(render(texts))
        print("wrote", out)


if __name__ == "__main__":
    main()
