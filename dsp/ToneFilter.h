// The tone stage: an active bass/treble control (two pots in the feedback network of an
// inverting op-amp, behind a coupling capacitor) as a sixth-order IIR filter whose coefficients
// glide towards each new design.
#pragma once

#include <cmath>

#include "Epsilon.h"

enum class ToneUpdate : unsigned char { Nothing, Glide };

// One step of the tone filter on a filter's normalised coefficients a, b, states z and last
// output out, held by the filter itself or by a run's locals, as doubles or as lanes (each lane
// then performs exactly the scalar step; see ToneFilter for the form).
template <class Filter, class T>
[[gnu::always_inline]] inline T ToneStep(Filter& f, T x) noexcept {
  const T y = (x + kEpsilon) * f.b[0] + f.z[1];
  f.out = y;
  f.z[1] = f.z[1] + (f.b[1] * x + f.z[2] - f.a[1] * y);
  f.z[2] = f.z[2] + (f.b[2] * x + f.z[3] - f.a[2] * y);
  f.z[3] = f.z[3] + (f.b[3] * x + f.z[4] - f.a[3] * y);
  f.z[4] = f.z[4] + (f.b[4] * x + f.z[5] - f.a[4] * y);
  f.z[5] = f.z[5] + (f.b[5] * x + f.z[6] - f.a[5] * y);
  f.z[6] = f.z[6] + (f.b[6] * x - f.a[6] * y);
  return y + kEpsilon;
}

struct ToneFilter {
  static constexpr int kOrder = 6;
  // Arrival tolerance of the glide on index 3 of both raw vectors, relative to the size of the
  // target denominator's leading coefficient, by which both are normalised: the raw vectors
  // shrink with the model rate, so an absolute tolerance would end the glide early at high
  // rates and never at low ones.
  static constexpr double kArrived = 1e-7;
  // The glide's time constant (s), the same at every model rate: a tone move reaches the
  // filter over a few milliseconds, slowly enough that the direct form's states follow its
  // coefficients without a burst, quickly enough to feel immediate.
  static constexpr double kGlideTime = 0.005;

  // The bilinear image of the circuit written in r = z⁻¹/(1 − z⁻¹), an accumulator: the
  // transposed direct form of order 6 with every delay replaced by a running sum,
  //   y = (x + ε)·b0 + z1,  zk ← zk + ((bk·x + z(k+1)) − ak·y),  z6 ← z6 + (b6·x − a6·y),
  // output y + ε. In z⁻¹ the poles of an oversampled bass circuit crowd z = 1: the
  // coefficients are small differences of large numbers, a gliding design passes through
  // unstable filters at high model rates, and above about 1 MHz rounding alone puts a pole
  // outside the unit circle. In r the coefficients tend to the analogue ones as the rate
  // rises. The normalised a, b come from the raw gliding vectors: ak = aGlide[k]/aGlide[0],
  // bk = bGlide[k]/aGlide[0]. Volts in, volts out.
  ToneUpdate update = ToneUpdate::Nothing;
  double a[kOrder + 1] = {};  // a[0] is never read
  double b[kOrder + 1] = {};
  double z[kOrder + 1] = {};  // z[1] … z[6]; z[0] unused
  double out = 0.0;           // last output before the offset

  // The glide: each model step moves every raw coefficient glideRate of the remaining way,
  // 1/(kGlideTime·rate), set with each design.
  double glideRate = 0.0;
  double aGlide[kOrder + 1] = {};
  double bGlide[kOrder + 1] = {};
  double aTarget[kOrder + 1] = {};  // raw image of D(s) in r, index k belongs to r^k
  double bTarget[kOrder + 1] = {};  // raw image of N(s) in r

  // What the targets were designed for.
  double rate = 0.0;  // Hz, model rate
  double low = 0.0;   // Low pot position, 0..1
  double high = 0.0;  // High pot position, 0..1

  // Coefficients 1, states 0, raw vectors 0, then the first design at 176400 Hz with both pots
  // at 0.5, which arms the glide.
  void Initialise() noexcept;

  // New targets for rate, low and high; arms the glide. Touches neither a, b nor the states.
  void DesignTone() noexcept;

  // The filter takes its targets at once: the raw coefficients in use become the targets and the
  // glide ends. The states are kept.
  void TakeTargets() noexcept {
    for (int k = 0; k <= kOrder; ++k) {
      aGlide[k] = aTarget[k];
      bGlide[k] = bTarget[k];
    }
    for (int k = 1; k <= kOrder; ++k) a[k] = aGlide[k] / aGlide[0];
    for (int k = 0; k <= kOrder; ++k) b[k] = bGlide[k] / aGlide[0];
    update = ToneUpdate::Nothing;
  }

  // At rest on a constant input x every running sum stands still: y = b6·x/a6 (the gain at
  // DC), z(k+1) = ak·y − bk·x, and z1 = y − (x + ε)·b0. Returns y + ε.
  double Rest(double x) noexcept {
    const double y = a[kOrder] != 0.0 ? b[kOrder] * x / a[kOrder] : 0.0;
    for (int k = 1; k < kOrder; ++k) z[k + 1] = a[k] * y - b[k] * x;
    z[1] = y - (x + kEpsilon) * b[0];
    out = y;
    return y + kEpsilon;
  }

  // The pending coefficient update of one model step.
  void RunUpdate() noexcept {
    if (update == ToneUpdate::Glide) Glide();
  }

  // (Always inlined: the wider model runs call it, and an out-of-line copy compiled for their
  // instruction set must not stand in for everyone's.)
  [[gnu::always_inline]] void Glide() noexcept {
    // "Not greater than" so that a NaN counts as arrived.
    const double tolerance = kArrived * std::fabs(aTarget[0]);
    if (!(std::fabs(aGlide[3] - aTarget[3]) > tolerance) &&
        !(std::fabs(bGlide[3] - bTarget[3]) > tolerance)) {
      update = ToneUpdate::Nothing;
      return;
    }
    for (int k = 0; k <= kOrder; ++k) {
      aGlide[k] = (aTarget[k] - aGlide[k]) * glideRate + aGlide[k];
      bGlide[k] = (bTarget[k] - bGlide[k]) * glideRate + bGlide[k];
    }
    for (int k = 1; k <= kOrder; ++k) a[k] = aGlide[k] / aGlide[0];
    for (int k = 0; k <= kOrder; ++k) b[k] = bGlide[k] / aGlide[0];
  }

  double Step(double x) noexcept { return ToneStep(*this, x); }
};

// The step over a run with the states and the normalised coefficients in locals. A pending
// glide still runs on the filter itself, once per step before the filter step, and the
// coefficients are taken again after it. The step is ToneStep, as for the filter, so it gives
// the same bits. Store writes the states and the last output back.
struct ToneRun {
  explicit ToneRun(ToneFilter& f) noexcept : filter(f), out(f.out) {
    for (int k = 1; k <= ToneFilter::kOrder; ++k) z[k] = f.z[k];
    TakeCoefficients();
  }

  [[gnu::always_inline]] void RunUpdate() noexcept {
    if (filter.update == ToneUpdate::Glide) {
      filter.Glide();
      TakeCoefficients();
    }
  }

  [[gnu::always_inline]] double Step(double x) noexcept { return ToneStep(*this, x); }

  void Store() const noexcept {
    for (int k = 1; k <= ToneFilter::kOrder; ++k) filter.z[k] = z[k];
    filter.out = out;
  }

 private:
  void TakeCoefficients() noexcept {
    for (int k = 0; k <= ToneFilter::kOrder; ++k) {
      a[k] = filter.a[k];
      b[k] = filter.b[k];
    }
  }

  ToneFilter& filter;

 public:
  // The step's operands, as ToneStep names them.
  double a[ToneFilter::kOrder + 1], b[ToneFilter::kOrder + 1], z[ToneFilter::kOrder + 1] = {};
  double out;
};
