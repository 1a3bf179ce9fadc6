// Polyphase IIR half-band filter: two branches of four first-order allpass sections in z^−2,
// H(z) = ½·(A(z) + z^−1·B(z)). At its own rate f: 1 at DC, 0 at f/2, −3.01 dB at f/4, flat
// within 0.001 dB to about 0.2465·f, at least 69.1 dB down from 0.255·f to f/2.
#pragma once

struct AllpassStage {
  // y[n] = x[n−2] + a·(x[n] − y[n−2])
  double a = 0.0;
  double x0 = 0.0, x1 = 0.0, x2 = 0.0;  // x0 the newest
  double y0 = 0.0, y1 = 0.0, y2 = 0.0;  // y0 the newest

  double Step(double v) noexcept {
    const double xOld = x1;  // x[n−2] after the shift
    const double yOld = y1;  // y[n−2] after the shift
    x2 = xOld;
    x1 = x0;
    x0 = v;
    y2 = yOld;
    y1 = y0;
    y0 = xOld + (v - yOld) * a;
    return y0;
  }
};

struct AllpassCascade {
  static constexpr int kStages = 4;
  AllpassStage stages[kStages];
  int count = kStages;
};

struct HalfBandFilter {
  // The offset g is added to each branch input and passes to the output at unity DC gain;
  // r ← (r + g) − g around every section flushes values far below g to zero.
  static constexpr double kOffset = 1e-18;

  AllpassCascade branchA;
  AllpassCascade branchB;
  double out = 0.0;    // last result
  double prevB = 0.0;  // branch B's output of the previous call

  // Sets the coefficients of both branches (stage 1 first) and zeroes every history.
  HalfBandFilter() noexcept;

  double Process(double in) noexcept {
    const double aOut = RunBranch(branchA, in);
    out = (aOut + prevB) * 0.5;
    prevB = RunBranch(branchB, in);
    return out;
  }

  // The longest run that ProcessBlock takes at once.
  static constexpr int kMaxBlock = 256;

  // n calls of Process in place, x[0] first (n ≤ kMaxBlock), with the same results and the same
  // final state. Each allpass section runs over the whole run before the next one, with its
  // state held locally, so its recursion is all that bounds the loop.
  void ProcessBlock(double* x, int n) noexcept {
    double a[kMaxBlock];
    double b[kMaxBlock];
    for (int i = 0; i < n; ++i) {
      a[i] = x[i] + kOffset;
      b[i] = a[i];
    }
    for (int k = 0; k < AllpassCascade::kStages; ++k) {
      // Section k of both branches in one loop: two independent recursions side by side.
      AllpassStage sa = branchA.stages[k];
      AllpassStage sb = branchB.stages[k];
      for (int i = 0; i < n; ++i) {
        a[i] = (sa.Step((a[i] + kOffset) - kOffset) + kOffset) - kOffset;
        b[i] = (sb.Step((b[i] + kOffset) - kOffset) + kOffset) - kOffset;
      }
      branchA.stages[k] = sa;
      branchB.stages[k] = sb;
    }
    for (int i = 0; i < n; ++i) {
      out = (a[i] + prevB) * 0.5;
      prevB = b[i];
      x[i] = out;
    }
  }

 private:
  static double RunBranch(AllpassCascade& branch, double in) noexcept {
    double r = in + kOffset;
    for (int i = 0; i < AllpassCascade::kStages; ++i) {
      r = (r + kOffset) - kOffset;
      r = branch.stages[i].Step(r);
      r = (r + kOffset) - kOffset;
    }
    return r;
  }
};
