// The dry/wet blend and the output level.
//
// A 100 k pot: one end takes the dry tap d through rDry, the other the driven signal u through a
// 47 nF coupling capacitor and rWet; the wiper is the mix node, loaded by rLoad to ground. The
// mix is scaled by the tapered Level and a fixed make-up gain of 2.2.
#pragma once

// One step of the network on its coefficients and state, held by the network itself or by a
// run's locals, as doubles or as lanes (each lane then performs exactly the scalar step): the
// mix node, then the capacitor node, then the history.
template <class Network, class T>
[[gnu::always_inline]] inline T BlendStep(Network& b, T u, T d) noexcept {
  b.vMix = (b.gCapRDry * u + (b.rDry * b.hist + d) + b.rWetGCap * d) * b.rLoad / b.den;
  b.vWet = (b.rWet * (b.gCap * u + b.hist) + b.vMix) / b.wetDen;
  b.hist = (b.vWet - u) * b.gCap2 - b.hist;
  return b.level * b.vMix * 2.2;
}

struct BlendNetwork {
  // The coupling capacitor is a trapezoidal companion (gCap = 2·C·rate, history hist); the two
  // node equations (mix node, capacitor node vWet) are solved in closed form each step.
  // Ohms, siemens, volts.
  double rDry = 0.0;
  double rWet = 0.0;
  double rLoad = 0.0;
  double gCap = 0.0;
  double level = 0.0;  // tapered Level position, 0..1
  // The products and sums of coefficients alone that the step uses, formed by Design: the mix
  // node's denominator, gCap·rDry, rWet·gCap, rWet·gCap + 1 and gCap·2.
  double den = 0.0;
  double gCapRDry = 0.0;
  double rWetGCap = 0.0;
  double wetDen = 0.0;
  double gCap2 = 0.0;
  double hist = 0.0;  // coupling capacitor history, the only state
  double vMix = 0.0;
  double vWet = 0.0;
  double cap = 0.0;  // F, design value

  // rDry, rWet, rLoad, gCap, level and the products above for the model rate (Hz), the blend
  // position and the tapered Level (both 0..1). Leaves hist alone.
  void Design(double rate, double blend, double levelFactor) noexcept;

  // At rest on constant inputs u and d: the coupling capacitor carries no current, so the wet
  // node follows the mix node, the mix node is the divider rDry–rLoad on the dry tap, and the
  // history current is gCap·(vWet − u). Returns the output.
  double Rest(double u, double d) noexcept {
    vMix = d * rLoad / (rLoad + rDry);
    vWet = vMix;
    hist = (vWet - u) * gCap;
    return level * vMix * 2.2;
  }

  double Step(double u, double d) noexcept { return BlendStep(*this, u, d); }
};

// The step over a run with the coefficients and the state in locals. The step is BlendStep, as
// for the network, so it gives the same bits. Store writes the state and the last node values
// back.
struct BlendRun {
  explicit BlendRun(const BlendNetwork& b) noexcept
      : rDry(b.rDry),
        rWet(b.rWet),
        rLoad(b.rLoad),
        gCap(b.gCap),
        level(b.level),
        den(b.den),
        gCapRDry(b.gCapRDry),
        rWetGCap(b.rWetGCap),
        wetDen(b.wetDen),
        gCap2(b.gCap2),
        hist(b.hist),
        vMix(b.vMix),
        vWet(b.vWet) {}

  [[gnu::always_inline]] double Step(double u, double d) noexcept { return BlendStep(*this, u, d); }

  void Store(BlendNetwork& b) const noexcept {
    b.hist = hist;
    b.vMix = vMix;
    b.vWet = vWet;
  }

  // The step's operands, as BlendStep names them.
  double rDry, rWet, rLoad, gCap, level;
  double den, gCapRDry, rWetGCap, wetDen, gCap2;
  double hist, vMix, vWet;
};
