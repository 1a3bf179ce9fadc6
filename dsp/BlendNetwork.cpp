#include "BlendNetwork.h"

namespace {
constexpr double kBlendPot = 100000.0;  // ohms
constexpr double kLoad = 100000.0;      // ohms, mix node to ground
// The coupling capacitor is the double just above 4.7e-8 F; the companion conductance is
// written as its doubled value over the period, 9.400000000000001e-08/T.
constexpr double kCouplingCap = 4.7000000000000004e-08;  // F
constexpr double kCouplingCapTwice = 9.400000000000001e-08;
}  // namespace

void BlendNetwork::Design(double rate, double blend, double levelFactor) noexcept {
  level = levelFactor;
  rDry = (1 - blend) * kBlendPot;
  rWet = blend * kBlendPot;
  rLoad = kLoad;
  cap = kCouplingCap;
  gCap = kCouplingCapTwice / (1 / rate);
  den = rLoad * rWet * gCap + (rLoad + rDry) + rLoad * rDry * gCap + rWet * rDry * gCap;
  gCapRDry = gCap * rDry;
  rWetGCap = rWet * gCap;
  wetDen = rWet * gCap + 1;
  gCap2 = gCap * 2;
}
