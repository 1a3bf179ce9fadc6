/*
 * Turns an analogue transfer function into the reversed coefficient arrays DirectFormStep reads;
 * an order other than 3 or 4 needs its own instantiation here.
 */
#include "DirectFormFilter.h"

#include "Bilinear.h"

template <int N>
void DesignDirectForm(DirectFormFilter<N>& f, const double (&p)[N + 1], const double (&q)[N + 1],
                      double rate) noexcept {
  const double period = 1 / rate;
  double bz[N + 1];
  double az[N + 1];
  BilinearPolynomial(p, N, period, bz);
  BilinearPolynomial(q, N, period, az);
  // With N = 3, bz[0] lands in bRev[3] and az[1] in aRev[2]; az[0] enters only through norm.
  for (int j = 0; j <= N; ++j) f.bRev[N - j] = bz[j];
  for (int j = 1; j <= N; ++j) f.aRev[N - j] = az[j];
  f.norm = 1 / az[0];
  f.ClearHistory();
}

template void DesignDirectForm<3>(DirectFormFilter<3>&, const double (&)[4], const double (&)[4],
                                  double) noexcept;
template void DesignDirectForm<4>(DirectFormFilter<4>&, const double (&)[5], const double (&)[5],
                                  double) noexcept;
