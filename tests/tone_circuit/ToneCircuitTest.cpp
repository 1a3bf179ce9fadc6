// The tone circuit's D(s) and N(s): against the circuit's own figures, the exact polynomials,
// the closed forms of the outer coefficients and the T-to-delta form of H(s).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "ToneCircuit.h"

namespace {

// Coefficients in ascending order: index k multiplies s to the power k, so d[0] and n[0] are the
// constant terms and d[6] is the leading one.
struct Polynomials {
  double d[7];
  double n[7];
};

// The two control settings first become component values, and the polynomials are then computed
// from those. p starts zeroed, so no entry is ever read uninitialised.
Polynomials Evaluate(double low, double high) {
  Polynomials p{};
  ToneCircuitPolynomials(MakeToneComponents(low, high), p.d, p.n);
  return p;
}

// The bound scales with the expected value, since the coefficients run from about 1e6 down to
// 1e-22 and no single absolute bound would suit them all. Where want is 0 the bound is 0 too, so
// got must be exactly zero.
void ExpectRelative(double got, double want, double tolerance, const char* what, int k) {
  EXPECT_NEAR(got, want, std::fabs(want) * tolerance) << what << "[" << k << "]";
}

// Both controls at mid travel, with the last written digit of each figure.
TEST(ToneCircuitPolynomials, MidSettingsMatchTheCircuitFigures) {
  // lastDigit is the place value of the figure's final written digit, 1e-1 for 1070000.3.
  struct Figure {
    double value, lastDigit;
  };
  const Figure d[7] = {{1070000.3, 1e-1},      {11369.99149, 1e-5},     {26.95863916, 1e-8},
                       {0.02068253698, 1e-11}, {6.037347142e-6, 1e-15}, {5.384522399e-10, 1e-19},
                       {3.39013599e-16, 1e-24}};
  const Figure n[7] = {{0.0, 0.0},
                       {-6000.03, 1e-2},
                       {-18.89618918, 1e-8},
                       {-0.01637643859, 1e-11},
                       {-5.262057893e-6, 1e-15},
                       {-5.239412458e-10, 1e-19},
                       {0.0, 0.0}};
  const Polynomials p = Evaluate(0.5, 0.5);
  for (int k = 0; k < 7; ++k) {
    // A correctly rounded figure is off by at most half a unit in its last place. For d[1],
    // 11369.99149 stands for 11369.9914937, a difference of 3.7e-6 against the allowed 5e-6.
    EXPECT_NEAR(p.d[k], d[k].value, d[k].lastDigit / 2) << "d[" << k << "]";
    EXPECT_NEAR(p.n[k], n[k].value, n[k].lastDigit / 2) << "n[" << k << "]";
  }
}

// Exact values of the polynomials at MakeToneComponents' doubles, from the derivation in
// tools/tone. The evaluation is a few roundings of positive terms: 2e-15 leaves room.
TEST(ToneCircuitPolynomials, MatchTheExactPolynomials) {
  struct Case {
    double low, high;
    double d[7], n[7];
  };
  // The four corners of travel, the middle and two uneven settings. The literals carry more digits
  // than a double holds, so each one is read as the nearest double and adds almost nothing to the
  // 2e-15 error budget.
  const Case cases[] = {
      {0.0,
       0.0,
       {1020000.3000000000000, 15985.041193713679810, 20.330712898290672689,
        0.0063532948277411780861, 7.3747202820449903269e-7, 7.6749569429070755070e-14,
        4.7441579398288539600e-22},
       {0, -1000.0299999999999547, -5.5661591804679998174, -0.0030383535962399695989,
        -7.2631464037320403908e-8, -4.7922094074918921413e-16, 0}},
      {0.2,
       0.9,
       {1040000.2999999999993, 14218.221313713679840, 26.213114950411661786,
        0.013245021633972547248, 2.3122155024762429153e-6, 1.2313736874966753212e-10,
        9.4302907924463061003e-17},
       {0, -3000.0299999999997915, -12.818171180467999197, -0.012819146412338968978,
        -3.6226764435181000142e-6, -3.0434807993479189732e-10, 0}},
      {1.0,
       1.0,
       {1120000.3000000000029, 6094.9417937136799804, 9.7004714578924723504,
        0.0037306890755754293511, 7.7659521704255858294e-8, 7.2394993845383195596e-14,
        4.7441579398288539600e-22},
       {0, -11000.029999999999793, -16.226219180468000159, -0.0056684275764199697343,
        -7.3266182411652039433e-7, -4.8352340087491886878e-15, 0}},
      {0.5,
       0.5,
       {1070000.3000000000029, 11369.991493713680198, 26.958639158091573664,
        0.020682536979593795164, 6.0373471424918047187e-6, 5.3845223990258851804e-10,
        3.3901359902155623566e-16},
       {0, -6000.0300000000000195, -18.896189180468000681, -0.016376438586329970770,
        -5.2620578931759208228e-6, -5.2394124582925478387e-10, 0}},
      {1.0,
       0.0,
       {1120000.3000000000029, 6094.9417937136799804, 10.677471037891572448,
        0.0060233717582046077681, 7.3747202820449903269e-7, 7.6749569429070755070e-14,
        4.7441579398288539600e-22},
       {0, -11000.029999999999793, -16.226219180468000159, -0.0033683855763299696170,
        -7.2631464037320403908e-8, -4.7922094074918921413e-16, 0}},
      {0.0,
       1.0,
       {1020000.3000000000000, 15985.041193713679810, 21.353713318291572792,
        0.0040606121451119996691, 7.7659521704255858294e-8, 7.2394993845383195596e-14,
        4.7441579398288539600e-22},
       {0, -1000.0299999999999547, -5.5661591804679998174, -0.0053383955963299697162,
        -7.3266182411652039433e-7, -4.8352340087491886878e-15, 0}},
      {0.37,
       0.81,
       {1057000.3000000000029, 12633.396415713680062, 27.578222130535734930,
        0.017742729219084313559, 4.0133798008837754872e-6, 2.8459942502746171166e-10,
        2.0875897295463118321e-16},
       {0, -4700.0300000000000784, -16.969581380468000344, -0.016281127028146170044,
        -5.1070016117056983095e-6, -4.8502576521637551651e-10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "low " << c.low << ", high " << c.high);
    const Polynomials p = Evaluate(c.low, c.high);
    for (int k = 0; k < 7; ++k) {
      ExpectRelative(p.d[k], c.d[k], 2e-15, "d", k);
      ExpectRelative(p.n[k], c.n[k], 2e-15, "n", k);
    }
    // N has no constant and no s^6 term, so H is 0 at DC and falls off towards infinite frequency.
    // These must be true zeros, not small rounding residues.
    EXPECT_EQ(p.n[0], 0.0);
    EXPECT_EQ(p.n[6], 0.0);
  }
}

// q0, p1, q6 and p5 written out from the circuit.
TEST(ToneCircuitPolynomials, OuterCoefficientsMatchTheirClosedForms) {
  const double settings[][2] = {{0.0, 0.0}, {0.2, 0.9}, {1.0, 1.0}, {0.5, 0.5}, {1.0, 0.0}};
  for (const auto& s : settings) {
    SCOPED_TRACE(testing::Message() << "low " << s[0] << ", high " << s[1]);
    const ToneComponents c = MakeToneComponents(s[0], s[1]);
    const Polynomials p = Evaluate(s[0], s[1]);
    // cf is kept out of this product because p5 does not contain it; q6 multiplies it in
    // separately.
    const double caps = c.cin * c.cti * c.cto * c.cbt * c.cbb;
    const double treble = c.rht * c.rhb + c.rht * c.rtw + c.rhb * c.rtw;
    const double bass = c.rbi * c.rbo + c.rbi * c.rbw + c.rbo * c.rbw;
    // Only rlb varies with the settings here: it is 0.3 at low 0 and 50000.3 at low 0.5, which
    // moves d[0] from 1020000.3 to 1070000.3.
    const double q0 = c.rlb + c.rf + c.rbw + c.rbo;
    const double p1 = -c.cin * c.rf * (c.rlb + c.rbo);
    // Swapping rlt with rlb, or rht with rhb, leaves this unchanged, which is why the table above
    // has the same d[6] at all four corners.
    const double q6 = caps * c.cf * c.rlt * c.rlb * c.rf * treble * bass;
    const double p5 = -caps * c.rlt * c.rlb * c.rf *
                      (c.rht * c.rhb * c.rbo + c.rht * c.rtw * c.rbo + c.rhb * c.rtw * c.rbo +
                       c.rhb * c.rbi * c.rbo + c.rhb * c.rbi * c.rbw + c.rhb * c.rbo * c.rbw);
    // q0 is a plain sum of four positive terms and gets the tightest bound. The other three are
    // longer chains of products, each adding a rounding, so they get ten times more room.
    ExpectRelative(p.d[0], q0, 1e-15, "d", 0);
    ExpectRelative(p.n[1], p1, 1e-14, "n", 1);
    ExpectRelative(p.d[6], q6, 1e-14, "d", 6);
    ExpectRelative(p.n[5], p5, 1e-14, "n", 5);
  }
}

// H(s) = N(s)/D(s) against the circuit reduced by turning each T-network into a delta:
// Yio (J to out), Yig (J to VG), Yog (out to VG, with Rf || Cf), and
// H = -s*Cin*Yig / (Yog*(s*Cin + Yig + Yio) + Yio*Yig).
std::complex<double> DeltaForm(const ToneComponents& c, std::complex<double> s) {
  using C = std::complex<double>;
  // The three sides are admittances, not impedances, so that networks between the same nodes can
  // simply be added.
  struct Delta {
    C io, ig, og;
  };
  // Takes the impedances of the three legs from the T's centre. Each delta side is the leg to the
  // opposite node divided by the sum of pairwise products: three legs of 3 ohm give 3/27, or 9 ohm
  // a side.
  const auto toDelta = [](C toJ, C toOut, C toVg) {
    const C sum = toJ * toOut + toOut * toVg + toVg * toJ;
    return Delta{toVg / sum, toOut / sum, toJ / sum};
  };
  const auto parallel = [s](double r, double cap) { return 1.0 / (1.0 / r + s * cap); };
  const Delta bass =
      toDelta(c.rbi + parallel(c.rlt, c.cbt), parallel(c.rlb, c.cbb) + c.rbo, C(c.rbw));
  // The series capacitors divide by s, so DeltaForm cannot be called at s = 0.
  const Delta treble = toDelta(1.0 / (s * c.cti) + c.rht, c.rhb + 1.0 / (s * c.cto), C(c.rtw));
  const C yio = bass.io + treble.io;
  const C yig = bass.ig + treble.ig;
  const C yog = bass.og + treble.og + 1.0 / c.rf + s * c.cf;
  // Follows from two current balances with VG held at signal ground. At VG, Vj*Yig + Vout*Yog = 0;
  // at J, the current through Cin equals Vj*Yig + (Vj - Vout)*Yio. Eliminating Vj leaves this
  // ratio and its minus sign.
  return -s * c.cin * yig / (yog * (s * c.cin + yig + yio) + yio * yig);
}

// Checks the coefficients together, middle ones included, against a route that never forms a
// polynomial.
TEST(ToneCircuitPolynomials, GiveTheCircuitsResponse) {
  const double settings[][2] = {{0.5, 0.5}, {0.2, 0.9}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
  const double frequencies[] = {1.0, 100.0, 1000.0, 8000.0, 40000.0};  // Hz
  const double twoPi = 6.283185307179586;
  for (const auto& setting : settings) {
    const ToneComponents c = MakeToneComponents(setting[0], setting[1]);
    const Polynomials p = Evaluate(setting[0], setting[1]);
    for (double f : frequencies) {
      SCOPED_TRACE(testing::Message()
                   << "low " << setting[0] << ", high " << setting[1] << ", " << f << " Hz");
      const std::complex<double> s(0.0, twoPi * f);
      std::complex<double> num = 0.0;
      std::complex<double> den = 0.0;
      // Horner's scheme from the highest power down: each pass multiplies what is gathered so far
      // by s and adds the next lower coefficient, so no power of s is formed separately.
      for (int k = 6; k >= 0; --k) {
        num = num * s + p.n[k];
        den = den * s + p.d[k];
      }
      const std::complex<double> want = DeltaForm(c, s);
      // The distance is taken between complex values, so an error in phase fails as surely as one
      // in magnitude.
      EXPECT_LE(std::abs(num / den - want), std::abs(want) * 1e-11);
    }
  }
}

// At the ends of travel one part of a pot is just its 0.3 ohm end resistance; the circuit
// stays a proper sixth-order one with every coefficient finite and of its sign.
TEST(ToneCircuitPolynomials, EndsOfTravelStayFiniteAndSigned) {
  const double settings[][2] = {{0.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {1.0, 0.0}};
  for (const auto& s : settings) {
    SCOPED_TRACE(testing::Message() << "low " << s[0] << ", high " << s[1]);
    const ToneComponents c = MakeToneComponents(s[0], s[1]);
    // The settings here are only 0 or 1, so the else branch means full travel, where the short
    // part is the other one of the pair.
    EXPECT_EQ(s[0] == 0.0 ? c.rlb : c.rlt, 0.3);
    EXPECT_EQ(s[1] == 0.0 ? c.rhb : c.rht, 0.3);
    // The two parts add up to the 100000 ohm track plus both 0.3 ohm ends, whichever way the
    // control is turned.
    EXPECT_EQ(c.rlt + c.rlb, 100000.6);
    EXPECT_EQ(c.rht + c.rhb, 100000.6);
    const Polynomials p = Evaluate(s[0], s[1]);
    for (int k = 0; k < 7; ++k) {
      // The finite check matters because an infinite coefficient would pass the sign test alone.
      EXPECT_TRUE(std::isfinite(p.d[k]) && p.d[k] > 0.0) << "d[" << k << "] " << p.d[k];
      // n[0] and n[6] are exactly zero and would fail a strict negative test, so only the five
      // inner coefficients are checked.
      if (k >= 1 && k <= 5) {
        EXPECT_TRUE(std::isfinite(p.n[k]) && p.n[k] < 0.0) << "n[" << k << "] " << p.n[k];
      }
    }
  }
}

}  // namespace
