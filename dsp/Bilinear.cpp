#include "Bilinear.h"

#include <array>

namespace {

// c(j, k) for every order n: the coefficient of z^−j in (1 − z⁻¹)^k·(1 + z⁻¹)^(n−k), exact
// small integers.
using MixTable =
    std::array<std::array<std::array<int, kMaxBilinearOrder + 1>, kMaxBilinearOrder + 1>,
               kMaxBilinearOrder + 1>;  // [n][j][k]

constexpr MixTable MakeMixTable() {
  MixTable c{};
  for (int n = 0; n <= kMaxBilinearOrder; ++n) {
    for (int k = 0; k <= n; ++k) {
      std::array<int, kMaxBilinearOrder + 1> poly{};
      poly[0] = 1;
      for (int f = 0; f < n; ++f) {  // multiply by (1 − z⁻¹) k times, then by (1 + z⁻¹)
        const int sign = f < k ? -1 : 1;
        for (int j = f + 1; j >= 1; --j) poly[j] = poly[j] + sign * poly[j - 1];
      }
      for (int j = 0; j <= n; ++j) c[n][j][k] = poly[j];
    }
  }
  return c;
}

constexpr MixTable kMix = MakeMixTable();

// C(m, j)·2^j for every m, j ≤ kMaxBilinearOrder: the coefficient of r^j in (1 + 2r)^m.
using RiseTable = std::array<std::array<int, kMaxBilinearOrder + 1>, kMaxBilinearOrder + 1>;

constexpr RiseTable MakeRiseTable() {
  RiseTable c{};
  for (int m = 0; m <= kMaxBilinearOrder; ++m) {
    std::array<int, kMaxBilinearOrder + 1> poly{};
    poly[0] = 1;
    for (int f = 0; f < m; ++f)
      for (int j = f + 1; j >= 1; --j) poly[j] = poly[j] + 2 * poly[j - 1];
    for (int j = 0; j <= kMaxBilinearOrder; ++j) c[m][j] = poly[j];
  }
  return c;
}

constexpr RiseTable kRise = MakeRiseTable();

// out[j] = Σk p[k]·2^k·T^(order−k)·weight(j, k), the sum over k upwards.
template <class Weight>
void Image(const double* p, int order, double period, Weight weight, double* out) noexcept {
  double twoPow[kMaxBilinearOrder + 1];
  double periodPow[kMaxBilinearOrder + 1];
  twoPow[0] = 1.0;
  periodPow[0] = 1.0;
  for (int k = 1; k <= order; ++k) {
    twoPow[k] = twoPow[k - 1] * 2;
    periodPow[k] = periodPow[k - 1] * period;
  }
  for (int j = 0; j <= order; ++j) {
    double sum = 0.0;
    for (int k = 0; k <= order; ++k) {
      sum = sum + p[k] * twoPow[k] * periodPow[order - k] * weight(j, k);
    }
    out[j] = sum;
  }
}

}  // namespace

void BilinearPolynomial(const double* p, int order, double period, double* out) noexcept {
  Image(
      p, order, period, [order](int j, int k) { return kMix[order][j][k]; }, out);
}

void AccumulatorPolynomial(const double* p, int order, double period, double* out) noexcept {
  Image(
      p, order, period, [order](int j, int k) { return kRise[order - k][j]; }, out);
}
