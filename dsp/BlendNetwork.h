// The dry/wet blend and the output level.
//
// A 100 k pot: one end takes the dry tap d through rDry, the other the driven signal u through a
// 47 nF coupling capacitor and rWet; the wiper is the mix node, loaded by rLoad to ground. The
// mix is scaled by the tapered Level and a fixed make-up gain of 2.2.
#pragma once

struct BlendNetwork {
  // The coupling capacitor is a trapezoidal companion (gCap = 2·C·rate, history hist); the two
  // node equations (mix node, capacitor node vWet) are solved in closed form each step.
  // Ohms, siemens, volts.
  double rDry = 0.0;
  double rWet = 0.0;
  double rLoad = 0.0;
  double gCap = 0.0;
  double level = 0.0;  // tapered Level position, 0..1
  double hist = 0.0;   // coupling capacitor history, the only state
  double vMix = 0.0;
  double vWet = 0.0;
  double cap = 0.0;  // F, design value

  // rDry, rWet, rLoad, gCap and level for the model rate (Hz), the blend position and the tapered
  // Level (both 0..1). Leaves hist alone.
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

  double Step(double u, double d) noexcept {
    const double den =
        rLoad * rWet * gCap + (rLoad + rDry) + rLoad * rDry * gCap + rWet * rDry * gCap;
    vMix = (gCap * rDry * u + (rDry * hist + d) + rWet * gCap * d) * rLoad / den;
    vWet = (rWet * (gCap * u + hist) + vMix) / (rWet * gCap + 1);
    hist = (vWet - u) * (gCap * 2) - hist;
    return level * vMix * 2.2;
  }
};

// The step over a run with the coefficients and the state in locals; the products and sums of
// coefficients alone (den, gCap·rDry, rWet·gCap, rWet·gCap + 1, gCap·2) are formed once. Each is
// the same operation on the same operands as in BlendNetwork::Step, so the step gives the same
// bits. Store writes the state and the last node values back.
struct BlendRun {
  explicit BlendRun(const BlendNetwork& b) noexcept
      : rDry(b.rDry),
        rWet(b.rWet),
        rLoad(b.rLoad),
        gCap(b.gCap),
        level(b.level),
        den(b.rLoad * b.rWet * b.gCap + (b.rLoad + b.rDry) + b.rLoad * b.rDry * b.gCap +
            b.rWet * b.rDry * b.gCap),
        gCapRDry(b.gCap * b.rDry),
        rWetGCap(b.rWet * b.gCap),
        wetDen(b.rWet * b.gCap + 1),
        gCap2(b.gCap * 2),
        hist(b.hist),
        vMix(b.vMix),
        vWet(b.vWet) {}

  [[gnu::always_inline]] double Step(double u, double d) noexcept {
    vMix = (gCapRDry * u + (rDry * hist + d) + rWetGCap * d) * rLoad / den;
    vWet = (rWet * (gCap * u + hist) + vMix) / wetDen;
    hist = (vWet - u) * gCap2 - hist;
    return level * vMix * 2.2;
  }

  void Store(BlendNetwork& b) const noexcept {
    b.hist = hist;
    b.vMix = vMix;
    b.vWet = vWet;
  }

 private:
  double rDry, rWet, rLoad, gCap, level;
  double den, gCapRDry, rWetGCap, wetDen, gCap2;
  double hist, vMix, vWet;
};
