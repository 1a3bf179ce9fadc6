#!/usr/bin/python3
"""Derives the analogue transfer functions H(s) = N(s)/D(s) of the three fixed filters of the
circuit model (preFilter, postFilterA, postFilterB) from their component values, in exact
rational arithmetic, and checks the polynomial constants in dsp/CircuitModel.cpp against them.

Run from anywhere with any Python 3 (standard library only):

    python3 tools/fixed/derive_fixed_filters.py            # print the derivation, then check
    python3 tools/fixed/derive_fixed_filters.py --check    # check only (run by CTest)

Each circuit is driven by an ideal voltage source at the node in, with the output taken at the
unloaded node out. Kirchhoff's current law at every inner junction (and, for the buffered filter,
the follower's constraint v(out) = v(J3) in place of a current law at its output) gives a linear
system A(s)·v = b(s) in the junction voltages. Resistors enter as conductances 1/R and capacitors
as admittances s·C, all as exact fractions of the component values in SI units. Cramer's rule
gives v(out) = det(A with out's column replaced by b) / det(A); both determinants are polynomials
in s with exact rational coefficients. They are scaled so that D(0) is the filter's stated
constant term (1, or R1 + R2 for the divider in front of the Sallen-Key stage), and then every
coefficient is an exact decimal: a sum of products of the component values.

The check: every constant kPreNum, kPreDen, kPostANum, kPostADen, kPostBNum, kPostBDen in
dsp/CircuitModel.cpp must be the double nearest to the exact coefficient (the same bits as
float() of the exact fraction), with one entry per power of s from s^0 upwards.
"""

import argparse
import os
import re
import sys
from decimal import Decimal, localcontext
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SOURCE = os.path.join(ROOT, "dsp", "CircuitModel.cpp")

KILO = Fraction(1000)
NANO = Fraction(1, 10**9)
PICO = Fraction(1, 10**12)

GROUND, IN, OUT = "gnd", "in", "out"

# Each filter: its inner nodes (the unknowns, out among them), its parts (name, kind, value,
# node, node), an optional unity-gain follower (its + input node, driving out), the constant term
# D(0) is scaled to, the names of its constants in the C++ source, and its order.
FILTERS = [
    {
        "name": "preFilter",
        "what": "bridged high-pass ladder with a deep notch near 716 Hz",
        "nodes": ["J1", "J2", "J3", OUT],
        "parts": [
            ("C1", "C", 22 * NANO, IN, "J1"),
            ("C2", "C", 22 * NANO, "J1", "J2"),
            ("C3", "C", 22 * NANO, "J2", "J3"),
            ("C4", "C", 22 * NANO, "J3", OUT),
            ("R1", "R", Fraction(22, 10) * KILO, "J1", GROUND),
            ("R2", "R", 22 * KILO, "J2", GROUND),
            ("R3", "R", 100 * KILO, IN, "J3"),
            ("R4", "R", 100 * KILO, OUT, GROUND),
        ],
        "follower": None,
        "d0": lambda c: Fraction(1),
        "d0_text": "1",
        "constants": ("kPreNum", "kPreDen"),
        "order": 4,
        # H(0) and H(s → ∞)
        "limits": (Fraction(0), Fraction(1)),
    },
    {
        "name": "postFilterA",
        "what": "divider into a unity-gain Sallen-Key low-pass, series RC at its middle node",
        "nodes": ["J1", "J2", "J3", "J4", OUT],
        "parts": [
            ("R1", "R", 10 * KILO, IN, "J1"),
            ("R2", "R", 22 * KILO, "J1", GROUND),
            ("R3", "R", 22 * KILO, "J1", "J2"),
            ("R4", "R", 22 * KILO, "J2", "J3"),
            ("C1", "C", 10 * NANO, "J2", OUT),
            ("C2", "C", 470 * PICO, "J3", GROUND),
            ("R5", "R", 10 * KILO, "J2", "J4"),
            ("C3", "C", 47 * NANO, "J4", GROUND),
        ],
        "follower": "J3",
        "d0": lambda c: c["R1"] + c["R2"],
        "d0_text": "R1 + R2",
        "constants": ("kPostANum", "kPostADen"),
        "order": 3,
        "limits": (Fraction(22, 32), Fraction(0)),
    },
    {
        "name": "postFilterB",
        "what": "bridged-T notch followed by an RC low-pass",
        "nodes": ["J1", "J2", "J3", OUT],
        "parts": [
            ("C1", "C", 22 * NANO, IN, "J1"),
            ("C2", "C", 47 * NANO, "J1", "J2"),
            ("R1", "R", Fraction(62, 10) * KILO, "J1", GROUND),
            ("R2", "R", 22 * KILO, IN, "J2"),
            ("R3", "R", 33 * KILO, "J2", "J3"),
            ("R4", "R", 39 * KILO, "J3", OUT),
            ("C3", "C", 1 * NANO, OUT, GROUND),
        ],
        "follower": None,
        "d0": lambda c: Fraction(1),
        "d0_text": "1",
        "constants": ("kPostBNum", "kPostBDen"),
        "order": 3,
        "limits": (Fraction(1), Fraction(0)),
    },
]


def fail(message):
    print("derive_fixed_filters: FAILED: " + message)
    sys.exit(1)


# --------------------------------------------------------------------------------------------
# Polynomials in s: lists of Fractions, index k belonging to s^k.

def trim(p):
    while len(p) > 1 and p[-1] == 0:
        p = p[:-1]
    return p


def add(p, q):
    n = max(len(p), len(q))
    return trim([(p[k] if k < len(p) else 0) + (q[k] if k < len(q) else 0) for k in range(n)])


def neg(p):
    return [-c for c in p]


def mul(p, q):
    out = [Fraction(0)] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            out[i + j] += a * b
    return trim(out)


def det(m):
    """Determinant of a square matrix of polynomials, by expansion along the first row."""
    if len(m) == 1:
        return m[0][0]
    total = [Fraction(0)]
    for col, entry in enumerate(m[0]):
        if entry == [0]:
            continue
        minor = [row[:col] + row[col + 1:] for row in m[1:]]
        term = mul(entry, det(minor))
        total = add(total, term if col % 2 == 0 else neg(term))
    return total


# --------------------------------------------------------------------------------------------
# Derivation

def admittance(kind, value):
    return [1 / value] if kind == "R" else [Fraction(0), value]


def transfer(filt):
    """(N, D) of H(s) = v(out)/v(in), scaled so that D(0) is the filter's stated constant."""
    nodes = filt["nodes"]
    index = {n: i for i, n in enumerate(nodes)}
    size = len(nodes)
    a = [[[Fraction(0)] for _ in range(size)] for _ in range(size)]
    b = [[Fraction(0)] for _ in range(size)]
    follower = filt["follower"]
    for _, kind, value, p, q in filt["parts"]:
        y = admittance(kind, value)
        for here, there in ((p, q), (q, p)):
            if here not in index:
                continue  # the source or ground: no equation there
            if follower and here == OUT:
                continue  # the follower supplies out's current
            row = index[here]
            a[row][row] = add(a[row][row], y)
            if there == IN:
                b[row] = add(b[row], y)  # the source term moves to the right-hand side
            elif there != GROUND:
                a[row][index[there]] = add(a[row][index[there]], neg(y))
    if follower:  # v(out) − v(+ input) = 0 in the row of out
        row = index[OUT]
        a[row] = [[Fraction(0)] for _ in range(size)]
        a[row][row] = [Fraction(1)]
        a[row][index[follower]] = [Fraction(-1)]
    a_out = [r[:index[OUT]] + [b[i]] + r[index[OUT] + 1:] for i, r in enumerate(a)]
    d = det(a)
    n = det(a_out)
    values = {name: value for name, _, value, _, _ in filt["parts"]}
    if d[0] == 0:
        fail("%s: D(0) is zero" % filt["name"])
    scale = filt["d0"](values) / d[0]
    order = filt["order"]
    d = [c * scale for c in d] + [Fraction(0)] * (order + 1 - len(d))
    n = [c * scale for c in n] + [Fraction(0)] * (order + 1 - len(n))
    if len(d) != order + 1 or len(n) != order + 1 or d[order] == 0:
        fail("%s: H(s) is not of order %d" % (filt["name"], order))
    h0 = n[0] / d[0]
    hinf = n[order] / d[order]
    if (h0, hinf) != filt["limits"]:
        fail("%s: H(0) = %s and H(s -> inf) = %s, expected %s and %s"
             % (filt["name"], h0, hinf, *filt["limits"]))
    return n, d


def exact_decimal(x):
    """A fraction with every digit of its exact decimal (in scientific notation when long), or
    the fraction itself if it has no finite decimal."""
    with localcontext() as ctx:
        ctx.prec = 100
        d = Decimal(x.numerator) / Decimal(x.denominator)
    if Fraction(d) != x:
        return str(x)
    plain = "{:f}".format(d.normalize())
    return plain if len(plain) <= 8 else "{:e}".format(d.normalize())


# --------------------------------------------------------------------------------------------
# The check against the C++ source

def read_constants(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        fail("cannot read %s: %s" % (path, e.strerror))
    found = {}
    for m in re.finditer(r"constexpr\s+double\s+(k\w+)\s*\[\s*(\d+)\s*\]\s*=\s*\{([^}]*)\}", text):
        name, size, body = m.group(1), int(m.group(2)), m.group(3)
        values = [v.strip() for v in body.split(",") if v.strip()]
        found[name] = (size, values)
    return found


def check(results, path):
    constants = read_constants(path)
    rel = os.path.relpath(path, ROOT)
    problems = []
    for filt, (n, d) in results:
        for name, poly in zip(filt["constants"], (n, d)):
            if name not in constants:
                problems.append("%s: %s not found" % (rel, name))
                continue
            size, literals = constants[name]
            if size != len(poly) or len(literals) != len(poly):
                problems.append("%s: %s has %d entries, the derivation %d"
                                % (rel, name, len(literals), len(poly)))
                continue
            for k, (literal, exact) in enumerate(zip(literals, poly)):
                try:
                    got = float(literal)
                except ValueError:
                    problems.append("%s: %s[%d] = %s is not a number" % (rel, name, k, literal))
                    continue
                if got != float(exact):
                    problems.append("%s: %s[%d] = %s, the circuit gives %s (nearest double %r)"
                                    % (rel, name, k, literal, exact_decimal(exact), float(exact)))
    for p in problems:
        print("derive_fixed_filters: " + p)
    if problems:
        fail("%d constant(s) differ from the circuit" % len(problems))
    print("derive_fixed_filters: all %d constants in %s are the nearest doubles to the circuit's "
          "exact coefficients" % (sum(2 * (f["order"] + 1) for f, _ in results), rel))


def describe(filt, n, d):
    print("%s: %s" % (filt["name"], filt["what"]))
    for name, kind, value, p, q in filt["parts"]:
        unit = "ohm" if kind == "R" else "F"
        print("    %-3s %-12s %s - %s" % (name, exact_decimal(value) + " " + unit, p, q))
    if filt["follower"]:
        print("    unity-gain follower from %s to out" % filt["follower"])
    print("  H(s) = N(s)/D(s), D(0) = %s, p[k] and q[k] belonging to s^k:" % filt["d0_text"])
    for k in range(filt["order"] + 1):
        print("    p[%d] = %-24s q[%d] = %s" % (k, exact_decimal(n[k]), k, exact_decimal(d[k])))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="only check the constants in the C++ source")
    args = parser.parse_args()
    results = [(f, transfer(f)) for f in FILTERS]
    if not args.check:
        for f, (n, d) in results:
            describe(f, n, d)
    check(results, SOURCE)


if __name__ == "__main__":
    main()
