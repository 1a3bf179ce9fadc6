// The tone circuit's analogue transfer function H(s) = N(s)/D(s): a bass and a treble pot in the
// feedback network of an inverting op-amp stage, behind a 100 nF coupling capacitor.
#pragma once

// Component values of the tone circuit for pot positions low and high (0 to 1), in ohms and
// farads. Every pot part carries 0.3 ohm in series with its track.
struct ToneComponents {
  double cin, rbi, rlt, rlb, cbt, cbb, rbo, rbw, cti, rht, rhb, cto, rtw, rf, cf;
};
ToneComponents MakeToneComponents(double low, double high);

// The coefficients of D(s) (d[k] belongs to s^k, degree 6) and N(s) (degree 5, n[0] = n[6] = 0),
// scaled so that d[0] = Rlb + Rf + Rbw + Rbo. Sums of products of component values; no division.
void ToneCircuitPolynomials(const ToneComponents& c, double d[7], double n[7]);
