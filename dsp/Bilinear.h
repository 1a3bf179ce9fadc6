// The bilinear transform s = 2·rate·(1 − z⁻¹)/(1 + z⁻¹), no prewarping, shared by the fixed
// filters and the tone circuit.
#pragma once

inline constexpr int kMaxBilinearOrder = 6;

// Maps the analogue polynomial p[0..order] (p[k] belongs to s^k) to digital coefficients
// out[0..order] (out[j] belongs to z^−j), multiplied through by (T·(1 + z⁻¹))^order:
//   out[j] = Σk p[k]·2^k·T^(order−k)·c(j, k),
// c(j, k) the coefficient of z^−j in (1 − z⁻¹)^k·(1 + z⁻¹)^(order−k). Nothing is divided by
// out[0]. The sums run over k upwards; only + and ×, so every build gives the same bits.
// order is 1 to kMaxBilinearOrder.
void BilinearPolynomial(const double* p, int order, double period, double* out) noexcept;

// The same bilinear image written in the accumulator variable r = z⁻¹/(1 − z⁻¹) instead of z⁻¹:
// s = 2/(T·(1 + 2r)), so multiplied through by (T·(1 + 2r))^order,
//   out[j] = Σk p[k]·2^k·T^(order−k)·C(order − k, j)·2^j
// (out[j] belongs to r^j). Every term has the sign of p[k]: for a circuit whose coefficients
// share one sign nothing cancels, however high the rate, where the z⁻¹ image of poles near
// z = 1 is a small difference of large numbers. Same sum order and operations as above.
void AccumulatorPolynomial(const double* p, int order, double period, double* out) noexcept;
