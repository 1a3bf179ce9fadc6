#!/usr/bin/python3
"""Derives the tone circuit's transfer function H(s) = N(s)/D(s) and writes
dsp/ToneCircuitPolynomials.cpp.

Run from anywhere, with Debian's Python and python3-sympy (apt-get install -y python3-sympy):

    /usr/bin/python3 tools/tone/derive_tone_polynomials.py            # check, then write the C++
    /usr/bin/python3 tools/tone/derive_tone_polynomials.py --check    # checks only, write nothing
    /usr/bin/python3 tools/tone/derive_tone_polynomials.py --search   # look for a cheaper variable order

The circuit: an ideal voltage source at in, a coupling capacitor Cin to the junction J, from J a
bass T-network (Rbi, the Low pot Rlt|Cbt and Rlb|Cbb, Rbo to out, wiper Rbw to VG) and a treble
T-network (Cti, the High pot Rht and Rhb, Cto to out, wiper Rtw to VG), and Rf || Cf from out to
VG, the inverting input of an ideal op-amp (VG held at 0 V). Kirchhoff's current law at J, BT,
BW, BB, TT, TW, TB and VG gives an 8x8 admittance matrix in the voltages J..TB and out; D(s) is
its determinant, N(s) the determinant with the column of out replaced by the source terms
(s*Cin in the row of J). Both are scaled by the one factor that makes D(0) = Rlb + Rf + Rbw + Rbo;
then every coefficient is a sum of products of component values, each with coefficient +1 in D
and -1 in N, and linear in every component.

The C++ evaluates each coefficient from a shared expression graph: every sum is split as
x*A + B on one component x at a time (in a fixed order), common factors are pulled out and equal
sub-sums are computed once. Only additions and multiplications of positive values occur (the
signs of N are applied at the end), so the rounding error stays a few ulps. The statements are
written in a fixed order, which makes the result the same bits on every build
(-ffp-contract=off).
"""

import argparse
import cmath
import math
import os
import sys
from decimal import Decimal
from fractions import Fraction

import sympy as sp
from sympy.polys.matrices import DomainMatrix

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUTPUT = os.path.join(ROOT, "dsp", "ToneCircuitPolynomials.cpp")
SCRIPT = "tools/tone/derive_tone_polynomials.py"

# Component names as in ToneComponents (dsp/ToneCircuit.h).
NAMES = "cin rbi rlt rlb cbt cbb rbo rbw cti rht rhb cto rtw rf cf".split()
RESISTORS = [n for n in NAMES if n.startswith("r")]
CAPACITORS = [n for n in NAMES if n.startswith("c")]

# The order in which the sums are split on components. Every order gives the same polynomials;
# this one, found with --search, gives the fewest operations.
SPLIT_ORDER = ["rlb", "cbb", "rbo", "cf", "rf", "rbw", "cto", "rhb", "rtw", "rht", "cti", "cbt",
               "rlt", "cin", "rbi"]

# Nodes. Voltages J..TB and OUT are the unknowns (matrix columns 0..7); IN is the source (1 V),
# VG the op-amp's inverting input (0 V).
J, BT, BW, BB, TT, TW, TB, OUT = range(8)
IN, VG = "in", "vg"
KCL_ROWS = {J: 0, BT: 1, BW: 2, BB: 3, TT: 4, TW: 5, TB: 6, VG: 7}

# (node, node, component) for every part of the circuit.
ELEMENTS = [
    (IN, J, "cin"),
    (J, BT, "rbi"),
    (BT, BW, "rlt"), (BT, BW, "cbt"),
    (BW, BB, "rlb"), (BW, BB, "cbb"),
    (BB, OUT, "rbo"),
    (BW, VG, "rbw"),
    (J, TT, "cti"),
    (TT, TW, "rht"),
    (TW, TB, "rhb"),
    (TB, OUT, "cto"),
    (TW, VG, "rtw"),
    (OUT, VG, "rf"), (OUT, VG, "cf"),
]

CHECK_SETTINGS = [(0.0, 0.0), (0.2, 0.9), (1.0, 1.0), (0.5, 0.5), (1.0, 0.0), (0.0, 1.0),
                  (0.37, 0.81)]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


# --------------------------------------------------------------------------------------------
# Derivation

def derive():
    """Returns (scale, D, N, components): D and N as lists of 7 sympy polynomials in the components, index k
    belonging to s^k, and the factor that multiplies the raw determinants."""
    s = sp.Symbol("s")
    comp = {n: sp.Symbol(n, positive=True) for n in NAMES}
    # Each resistor enters as a conductance symbol G_x = 1/R_x, so that the determinants are
    # polynomials; multiplying by the product of all resistances turns G_x into R_x.
    cond = {n: sp.Symbol("G_" + n, positive=True) for n in RESISTORS}

    def admittance(name):
        return cond[name] if name in cond else s * comp[name]

    a = sp.zeros(8, 8)
    src = sp.zeros(8, 1)
    for p, q, name in ELEMENTS:
        y = admittance(name)
        for here, there in ((p, q), (q, p)):
            if here not in KCL_ROWS:
                continue  # no equation at the source node
            row = KCL_ROWS[here]
            if here != VG:
                a[row, here] += y
            if there == IN:
                src[row] += y  # the source term moves to the right-hand side
            elif there != VG:
                a[row, there] -= y
    a_n = a.copy()
    a_n[:, OUT] = src

    gens = [s] + [cond[n] for n in RESISTORS] + [comp[n] for n in CAPACITORS]
    ring = sp.ZZ[tuple(gens)]
    det_d = DomainMatrix.from_Matrix(a).convert_to(ring).det().as_expr()
    det_n = DomainMatrix.from_Matrix(a_n).convert_to(ring).det().as_expr()

    prod_r = sp.Mul(*[comp[n] for n in RESISTORS])
    back = {cond[n]: 1 / comp[n] for n in RESISTORS}
    d_r = sp.expand(det_d.subs(back) * prod_r)
    n_r = sp.expand(det_n.subs(back) * prod_r)

    target = comp["rlb"] + comp["rf"] + comp["rbw"] + comp["rbo"]
    factor = sp.cancel(target / d_r.subs(s, 0))
    if factor.free_symbols:
        fail("D(0) is not a constant multiple of Rlb + Rf + Rbw + Rbo: factor %s" % factor)
    scale = factor * prod_r
    d_poly = sp.Poly(sp.expand(d_r * factor), s)
    n_poly = sp.Poly(sp.expand(n_r * factor), s)
    d = [sp.expand(d_poly.coeff_monomial(s**k)) for k in range(7)]
    n = [sp.expand(n_poly.coeff_monomial(s**k)) for k in range(7)]
    return scale, d, n, comp


def monomial_sets(expr, comp):
    """A coefficient as (sign, set of bit masks): one mask per product, bit i for NAMES[i]."""
    if expr == 0:
        return 0, frozenset()
    poly = sp.Poly(expr, *[comp[x] for x in NAMES])
    signs = set()
    masks = set()
    for powers, coeff in poly.terms():
        if max(powers) > 1:
            fail("a coefficient is not linear in every component")
        signs.add(coeff)
        masks.add(sum(1 << i for i, e in enumerate(powers) if e))
    if len(signs) != 1 or next(iter(signs)) not in (1, -1):
        fail("a coefficient is not a signed sum of plain products: %s" % signs)
    return next(iter(signs)), frozenset(masks)


# --------------------------------------------------------------------------------------------
# Expression graph

class Graph:
    """Nodes: ("in", name) | ("mul", a, b) | ("add", a, b) | ("one",). Equal sums and products
    are shared."""

    def __init__(self, order):
        self.rank = {NAMES.index(x): i for i, x in enumerate(order)}
        self.nodes = []
        self.index = {}
        self.sum_memo = {}
        self.one = self.node(("one",))

    def node(self, key):
        if key not in self.index:
            self.index[key] = len(self.nodes)
            self.nodes.append(key)
        return self.index[key]

    def product(self, mask):
        """A product of components, built from its lowest-ranked factors upwards."""
        bits = sorted((i for i in range(len(NAMES)) if mask >> i & 1), key=lambda i: self.rank[i])
        if not bits:
            return self.one
        acc = self.node(("in", NAMES[bits[0]]))
        for i in bits[1:]:
            acc = self.node(("mul", acc, self.node(("in", NAMES[i]))))
        return acc

    def sum(self, masks):
        if masks in self.sum_memo:
            return self.sum_memo[masks]
        if len(masks) == 1:
            result = self.product(next(iter(masks)))
        else:
            common = -1
            for m in masks:
                common &= m
            if common:
                rest = self.sum(frozenset(m & ~common for m in masks))
                result = self.node(("mul", self.product(common), rest))
            else:
                present = {i for m in masks for i in range(len(NAMES)) if m >> i & 1}
                x = min(present, key=lambda i: self.rank[i])
                with_x = frozenset(m & ~(1 << x) for m in masks if m >> x & 1)
                without_x = frozenset(m for m in masks if not m >> x & 1)
                term = self.node(("in", NAMES[x]))
                if with_x != frozenset([0]):
                    term = self.node(("mul", term, self.sum(with_x)))
                result = self.node(("add", term, self.sum(without_x)))
        self.sum_memo[masks] = result
        return result

    def flops(self):
        return sum(1 for k in self.nodes if k[0] in ("mul", "add"))

    def evaluate(self, values):
        """Every node's value in doubles, in node order (the order of the C++ statements)."""
        out = []
        for k in self.nodes:
            if k[0] == "one":
                out.append(1.0)
            elif k[0] == "in":
                out.append(float(values[k[1]]))
            elif k[0] == "mul":
                out.append(out[k[1]] * out[k[2]])
            else:
                out.append(out[k[1]] + out[k[2]])
        return out


def build_graph(order, d_sets, n_sets):
    graph = Graph(order)
    roots_d = [graph.sum(m) if m else None for _, m in d_sets]
    roots_n = [graph.sum(m) if m else None for _, m in n_sets]
    return graph, roots_d, roots_n


def graph_cost(order, d_sets, n_sets):
    graph, _, _ = build_graph(order, d_sets, n_sets)
    return graph.flops()


def search_order(d_sets, n_sets):
    """Moves one component at a time to another place while that lowers the cost."""
    order = list(SPLIT_ORDER)
    best = graph_cost(order, d_sets, n_sets)
    improved = True
    while improved:
        improved = False
        for i in range(len(order)):
            for j in range(len(order)):
                trial = list(order)
                trial.insert(j, trial.pop(i))
                cost = graph_cost(trial, d_sets, n_sets)
                if cost < best:
                    best, order, improved = cost, trial, True
                    print("%d flops: %s" % (best, order))
    print("best order (%d flops): %s" % (best, order))


# --------------------------------------------------------------------------------------------
# Numbers

def components(low, high):
    """The doubles MakeToneComponents (dsp/ToneComponents.cpp) computes, in the same order."""
    return {
        "cin": 100e-9, "rbi": 10000.0,
        "rlt": (1 - low) * 100000.0 + 0.3, "rlb": low * 100000.0 + 0.3,
        "cbt": 22e-9, "cbb": 22e-9, "rbo": 10000.0, "rbw": 10000.0, "cti": 10e-9,
        "rht": (1 - high) * 100000.0 + 0.3, "rhb": high * 100000.0 + 0.3,
        "cto": 10e-9, "rtw": 3300.0, "rf": 1e6, "cf": 33e-12,
    }


def exact_coefficients(sets, values):
    """Exact rational value of every coefficient at the given (double) component values."""
    frac = {k: Fraction(v) for k, v in values.items()}
    out = []
    for sign, masks in sets:
        total = Fraction(0)
        for m in masks:
            p = Fraction(1)
            for i, name in enumerate(NAMES):
                if m >> i & 1:
                    p *= frac[name]
            total += p
        out.append(sign * total)
    return out


def bilinear(coeffs, rate):
    """target[j] = sum_k coeffs[k] * 2^k * T^(6-k) * c(j, k), c(j, k) the coefficient of z^-j in
    (1 - z^-1)^k (1 + z^-1)^(6-k)."""
    t = Fraction(1) / Fraction(rate)
    target = [Fraction(0)] * 7
    for k in range(7):
        c = [1]
        for f in [(1, -1)] * k + [(1, 1)] * (6 - k):
            c = [a + b for a, b in zip(c + [0], [0] + [x * f[1] for x in c])]
        for j in range(7):
            target[j] += coeffs[k] * 2**k * t**(6 - k) * c[j]
    return target


def agrees(value, reference, digits=None):
    """value matches the decimal string reference: to half a unit of its last written digit,
    or, with digits, to that many significant digits."""
    ref = Fraction(reference)
    if digits is None:
        tolerance = Fraction(10) ** Decimal(reference).as_tuple().exponent / 2
    else:
        tolerance = abs(ref) * Fraction(1, 2) * Fraction(10) ** (1 - digits)
    return abs(Fraction(value) - ref) <= tolerance


def digits20(x):
    return sp.Float(sp.Rational(x.numerator, x.denominator), 20)


# --------------------------------------------------------------------------------------------
# Checks

MID_D = ["1070000.3", "11369.99149", "26.95863916", "0.02068253698", "6.037347142e-6",
         "5.384522399e-10", "3.39013599e-16"]
MID_N = ["0", "-6000.03", "-18.89618918", "-0.01637643859", "-5.262057893e-6",
         "-5.239412458e-10", "0"]
TARGETS = {
    (0.5, 0.5): (
        ["2.297139798e-13", "-9.364396303e-13", "1.289094601e-12", "-3.842751300e-13",
         "-6.630267566e-13", "6.264149095e-13", "-1.614819731e-13"],
        ["-2.011070263e-13", "7.820112812e-13", "-9.390634731e-13", "-4.328608454e-14",
         "9.607115113e-13", "-7.387251967e-13", "1.794589881e-13"]),
    (0.2, 0.9): (
        ["5.562290880e-14", "-2.244229145e-13", "3.086885732e-13", "-1.016919984e-13",
         "-1.371417823e-13", "1.329825576e-13", "-3.403734426e-14"],
        ["-1.180223490e-13", "4.565845137e-13", "-5.442051577e-13", "-2.980045975e-14",
         "5.591087765e-13", "-4.267840540e-13", "1.031187301e-13"]),
}
# (low, high): dB at 100 Hz, 1 kHz, 8 kHz, model rate 88200 Hz.
MAGNITUDES = {
    (0.5, 0.5): (-2.52, -0.87, -0.20), (1.0, 0.5): (6.70, 0.74, -0.17),
    (0.0, 0.5): (-14.11, -2.12, -0.21), (0.5, 1.0): (-3.12, 3.80, 17.22),
    (0.5, 0.0): (-1.83, -6.18, -18.11),
}


def closed_forms(v):
    """q0, p1, q6, p5 written out from the circuit (any values, exact if v holds Fractions)."""
    q0 = v["rlb"] + v["rf"] + v["rbw"] + v["rbo"]
    p1 = -v["cin"] * v["rf"] * (v["rlb"] + v["rbo"])
    caps = v["cin"] * v["cti"] * v["cto"] * v["cbt"] * v["cbb"]
    treble = v["rht"] * v["rhb"] + v["rht"] * v["rtw"] + v["rhb"] * v["rtw"]
    bass = v["rbi"] * v["rbo"] + v["rbi"] * v["rbw"] + v["rbo"] * v["rbw"]
    q6 = caps * v["cf"] * v["rlt"] * v["rlb"] * v["rf"] * treble * bass
    p5 = -caps * v["rlt"] * v["rlb"] * v["rf"] * (
        v["rht"] * v["rhb"] * v["rbo"] + v["rht"] * v["rtw"] * v["rbo"]
        + v["rhb"] * v["rtw"] * v["rbo"] + v["rhb"] * v["rbi"] * v["rbo"]
        + v["rhb"] * v["rbi"] * v["rbw"] + v["rhb"] * v["rbo"] * v["rbw"])
    return q0, p1, q6, p5


def delta_form(v, s):
    """H(s) from the T-to-delta transformation of both networks (exact with Fractions)."""
    def par(r, c):
        return 1 / (1 / r + s * c)

    def star_to_delta(z1, z2, z3):
        total = z1 * z2 + z2 * z3 + z3 * z1
        return z3 / total, z2 / total, z1 / total  # J-out, J-VG, out-VG

    b = star_to_delta(v["rbi"] + par(v["rlt"], v["cbt"]), par(v["rlb"], v["cbb"]) + v["rbo"],
                      v["rbw"])
    t = star_to_delta(1 / (s * v["cti"]) + v["rht"], v["rhb"] + 1 / (s * v["cto"]), v["rtw"])
    yio = b[0] + t[0]
    yig = b[1] + t[1]
    yog = b[2] + t[2] + 1 / v["rf"] + s * v["cf"]
    return -s * v["cin"] * yig / (yog * (s * v["cin"] + yig + yio) + yio * yig)


def run_checks(d, n, comp, d_sets, n_sets, graph, roots_d, roots_n):
    # Signs and degrees.
    if any(sign != 1 or not masks for sign, masks in d_sets):
        fail("D must have 7 coefficients, all sums of products with sign +")
    if n_sets[0][1] or n_sets[6][1] or any(sign != -1 for sign, _ in n_sets[1:6]):
        fail("N must have n0 = n6 = 0 and n1..n5 negative sums of products")
    print("D: %s products per coefficient, N: %s" %
          ([len(m) for _, m in d_sets], [len(m) for _, m in n_sets]))

    # Closed forms, symbolically.
    for name, got, want in zip(("q0", "p1", "q6", "p5"), (d[0], n[1], d[6], n[5]),
                               closed_forms(comp)):
        if sp.expand(got - want) != 0:
            fail("closed form of %s" % name)
    print("closed forms of q0, p1, q6, p5: identical")

    # The delta form gives the same H(s), at exact rational points.
    for low, high in CHECK_SETTINGS:
        v = {k: Fraction(x) for k, x in components(low, high).items()}
        for sv in (Fraction(1), Fraction(1234, 7), Fraction(98765, 3)):
            dv = sum(c * sv**k for k, c in enumerate(exact_coefficients(d_sets, v)))
            nv = sum(c * sv**k for k, c in enumerate(exact_coefficients(n_sets, v)))
            if nv / dv != delta_form(v, sv):
                fail("delta form differs at low=%g high=%g s=%s" % (low, high, sv))
    print("delta form: same H(s) at %d settings x 3 points" % len(CHECK_SETTINGS))

    # D and N at mid settings, to the digits given.
    mid = components(0.5, 0.5)
    dm = exact_coefficients(d_sets, mid)
    nm = exact_coefficients(n_sets, mid)
    for k in range(7):
        if not agrees(dm[k], MID_D[k], None) or not agrees(nm[k], MID_N[k], None):
            fail("D/N at mid settings, s^%d: %s %s" % (k, digits20(dm[k]), digits20(nm[k])))
    print("D(s), N(s) at low = high = 0.5: all 12 coefficients match to the digits given")

    # Bilinear targets at 88200 Hz, to 9 significant digits.
    for (low, high), (a_ref, b_ref) in TARGETS.items():
        v = components(low, high)
        a = bilinear(exact_coefficients(d_sets, v), 88200)
        b = bilinear(exact_coefficients(n_sets, v), 88200)
        worst = 0.0
        for j in range(7):
            for got, ref in ((a[j], a_ref[j]), (b[j], b_ref[j])):
                if not agrees(got, ref, 9):
                    fail("target at low=%g high=%g index %d: %s, want %s" %
                         (low, high, j, digits20(got), ref))
                worst = max(worst, float(abs(got - Fraction(ref)) / abs(Fraction(ref))))
        print("aTarget/bTarget at low=%g high=%g, 88200 Hz: match (worst relative %.1e)" %
              (low, high, worst))

    # Magnitudes of the discrete filter, to the hundredth of a dB.
    for (low, high), want in MAGNITUDES.items():
        v = components(low, high)
        a = [float(x) for x in bilinear(exact_coefficients(d_sets, v), 88200)]
        b = [float(x) for x in bilinear(exact_coefficients(n_sets, v), 88200)]
        for f, w in zip((100.0, 1000.0, 8000.0), want):
            z = cmath.exp(-2j * math.pi * f / 88200)
            h = sum(b[j] * z**j for j in range(7)) / sum(a[j] * z**j for j in range(7))
            db = 20 * math.log10(abs(h))
            if abs(db - w) > 0.005 + 1e-9:
                fail("magnitude at low=%g high=%g %g Hz: %.4f dB, want %.2f" %
                     (low, high, f, db, w))
    print("magnitude table at 88200 Hz: all 15 values match to 0.01 dB")

    # The evaluation the C++ performs (same operations, same order, IEEE doubles) against the
    # exact values at the same component doubles.
    worst = 0.0
    print("reference values (exact at MakeToneComponents' doubles), for the tests:")
    for low, high in CHECK_SETTINGS:
        v = components(low, high)
        values = graph.evaluate(v)
        de = exact_coefficients(d_sets, v)
        ne = exact_coefficients(n_sets, v)
        print("  {%s, %s," % (repr(low), repr(high)))
        print("   {%s}," % ", ".join("%s" % digits20(x) for x in de))
        print("   {%s}}," % ", ".join("%s" % digits20(x) if x else "0" for x in ne))
        for k in range(7):
            got = values[roots_d[k]]
            worst = max(worst, float(abs(Fraction(got) - de[k]) / de[k]))
            if roots_n[k] is not None:
                got = -values[roots_n[k]]
                worst = max(worst, float(abs(Fraction(got) - ne[k]) / abs(ne[k])))
    print("double evaluation: worst relative error %.2e (%.1f x 2^-53)" %
          (worst, worst / 2.0**-53))
    if worst > 2e-15:
        fail("the double evaluation is not accurate enough")


# --------------------------------------------------------------------------------------------
# C++

def cpp_source(graph, roots_d, roots_n):
    names = {}
    lines = []
    temp = 0

    for i, key in enumerate(graph.nodes):
        if key[0] == "one":
            names[i] = "1.0"
        elif key[0] == "in":
            names[i] = key[1]
        else:
            op = " * " if key[0] == "mul" else " + "
            names[i] = "t%d" % temp
            temp += 1
            lines.append("  const double %s = %s%s%s;" % (names[i], names[key[1]], op,
                                                         names[key[2]]))
    for k in range(7):
        lines.append("  d[%d] = %s;" % (k, names[roots_d[k]]))
    for k in range(7):
        if roots_n[k] is None:
            lines.append("  n[%d] = 0.0;" % k)
        else:
            lines.append("  n[%d] = -%s;" % (k, names[roots_n[k]]))
    used_inputs = [n for n in NAMES if any(k == ("in", n) for k in graph.nodes)]
    loads = ["  const double %s = c.%s;" % (n, n) for n in used_inputs]
    header = [
        "// Generated by %s; do not edit." % SCRIPT,
        "// Regenerate with: /usr/bin/python3 %s" % SCRIPT,
        "//",
        "// D(s) and N(s) of the tone circuit, scaled so that d[0] = Rlb + Rf + Rbw + Rbo. Every",
        "// coefficient is a sum of products of component values (positive in D, negative in N),",
        "// evaluated from shared partial sums: %d multiplications and additions, in this order." %
        graph.flops(),
        "#include \"ToneCircuit.h\"",
        "",
        "void ToneCircuitPolynomials(const ToneComponents& c, double d[7], double n[7]) {",
    ]
    return "\n".join(header + loads + lines + ["}", ""])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="run the checks, write nothing")
    parser.add_argument("--search", action="store_true", help="search a cheaper split order")
    parser.add_argument("--output", default=OUTPUT, help="the C++ file to write")
    args = parser.parse_args()

    scale, d, n, comp = derive()
    print("scale of the raw determinants: %s" % scale)
    d_sets = [monomial_sets(x, comp) for x in d]
    n_sets = [monomial_sets(x, comp) for x in n]
    if args.search:
        search_order(d_sets, n_sets)
        return
    graph, roots_d, roots_n = build_graph(SPLIT_ORDER, d_sets, n_sets)
    expanded = sum(len(m) - 1 + sum(bin(x).count("1") - 1 for x in m) for _, m in d_sets + n_sets
                   if m)
    print("expression graph: %d flops (fully expanded: %d)" % (graph.flops(), expanded))
    run_checks(d, n, comp, d_sets, n_sets, graph, roots_d, roots_n)
    if args.check:
        return
    with open(args.output, "w") as f:
        f.write(cpp_source(graph, roots_d, roots_n))
    print("wrote %s" % args.output)


if __name__ == "__main__":
    main()
