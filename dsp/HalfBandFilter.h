// Polyphase IIR half-band filter: two branches of four first-order allpass sections in z^−2,
// H(z) = ½·(A(z) + z^−1·B(z)). At its own rate f: 1 at DC, 0 at f/2, −3.01 dB at f/4, flat
// within 0.001 dB to about 0.2465·f, at least 69.1 dB down from 0.255·f to f/2.
#pragma once

#include <emmintrin.h>

#include "Epsilon.h"
#include "Lanes.h"

// The output of an allpass section in z^-2, y[n] = x[n−2] + a·(x[n] − y[n−2]), from its input
// v, the input and output two samples back and its coefficient, on doubles or on lanes (each
// lane then performs exactly the scalar operations).
template <class T>
[[gnu::always_inline]] inline T AllpassOutput(T v, T xOld, T yOld, T a) noexcept {
  return xOld + (v - yOld) * a;
}

// One step of an allpass section in z^-2 on a section's state held as doubles or as a lane pair.
template <class Section, class T>
[[gnu::always_inline]] inline T AllpassStep(Section& s, T v) noexcept {
  const T xOld = s.x1;  // x[n−2] after the shift
  const T yOld = s.y1;  // y[n−2] after the shift
  s.x2 = xOld;
  s.x1 = s.x0;
  s.x0 = v;
  s.y2 = yOld;
  s.y1 = s.y0;
  s.y0 = AllpassOutput(v, xOld, yOld, s.a);
  return s.y0;
}

// The offset flush r ← (r + g) − g, which rounds values far below the offset g to zero; g in
// every lane of T.
template <class T>
[[gnu::always_inline]] inline T Flush(T r, T g) noexcept {
  return (r + g) - g;
}

// A section's step with the flush on both sides, as the scalar step performs it around every
// section; g is the offset, in every lane of T.
template <class Section, class T>
[[gnu::always_inline]] inline T FlushedStep(Section& s, T v, T g) noexcept {
  return Flush(s.Step(Flush(v, g)), g);
}

// The runs flush once between two sections instead of twice (after one section and again before
// the next): a second flush gives back the bits of the first. With RN the rounding to nearest
// even, s = RN(r + g) and y = RN(s − g) the flushed value (g > 0), flushing y again gives y:
// - Where s − g is exact, y + g = s is a double, so RN(RN(y + g) − g) = RN(s − g) = y. It is
//   exact for |r| ≤ g (Fast2Sum: g is the larger operand of r + g) and for g/2 ≤ s ≤ 2g
//   (Sterbenz).
// - |s| ≤ g: y = RN(s + (−g)) with −g the larger operand, so y + g is a double (Fast2Sum) and
//   the second flush gives RN(y + g − g) = y.
// - s > 2g: y = s − g + e lies in [s/2, s] with |e| ≤ ulp(y)/2, and y + g = s + e; RN(s + e) = s
//   makes the second flush RN(s − g) = y. If y is in the binade below s's, |e| ≤ ulp(s)/4 and
//   every other double is at least ulp(s)/2 from s, except below a power of two s, where the
//   tie at ulp(s)/4 goes to s (its mantissa is even). If y is in s's binade, |e| ≤ ulp(s)/2,
//   with equality only when s − g is a midpoint, that is g an odd multiple of ulp(s)/2; r, at
//   least s/2 − g, is then a multiple of ulp(s)/2 too, so r + g was either s exactly (then
//   y = r and e = 0) or a midpoint rounded to an even s, and the tie s + e goes to s again.
// - s < −g: y = −c with c = RN(|s| + g), which is the s of the cases above for r = |s| > g, so
//   RN(RN(c − g) + g) = c; RN is odd, so the second flush gives −RN(RN(c − g) + g) = −c = y.
// Infinities and NaNs come back as they went in. tests/dsp/HalfBandTest.cpp checks the values
// around every power of two (the binade edges and the denormals among them) and the ties of
// r + g around g.

struct AllpassStage {
  // y[n] = x[n−2] + a·(x[n] − y[n−2])
  double a = 0.0;
  double x0 = 0.0, x1 = 0.0, x2 = 0.0;  // x0 the newest
  double y0 = 0.0, y1 = 0.0, y2 = 0.0;  // y0 the newest

  double Step(double v) noexcept { return AllpassStep(*this, v); }
};

// Two sections stepped side by side, one per lane of an SSE2 register: each lane performs
// exactly AllpassStage::Step on its own section, so it gives the same bits.
struct AllpassPair {
  __m128d a, x0, x1, x2, y0, y1, y2;

  AllpassPair(const AllpassStage& lane0, const AllpassStage& lane1) noexcept
      : a(Lanes(lane0.a, lane1.a)),
        x0(Lanes(lane0.x0, lane1.x0)),
        x1(Lanes(lane0.x1, lane1.x1)),
        x2(Lanes(lane0.x2, lane1.x2)),
        y0(Lanes(lane0.y0, lane1.y0)),
        y1(Lanes(lane0.y1, lane1.y1)),
        y2(Lanes(lane0.y2, lane1.y2)) {}

  __m128d Step(__m128d v) noexcept { return AllpassStep(*this, v); }

  void Store(AllpassStage& lane0, AllpassStage& lane1) const noexcept {
    StoreLanes(x0, lane0.x0, lane1.x0);
    StoreLanes(x1, lane0.x1, lane1.x1);
    StoreLanes(x2, lane0.x2, lane1.x2);
    StoreLanes(y0, lane0.y0, lane1.y0);
    StoreLanes(y1, lane0.y1, lane1.y1);
    StoreLanes(y2, lane0.y2, lane1.y2);
  }
};

struct AllpassCascade {
  static constexpr int kStages = 4;
  AllpassStage stages[kStages];
  int count = kStages;
};

struct HalfBandFilter;

// A half-band filter stepped one sample per tick inside another loop (the model's run), its
// state held locally: branch A in lane 0 and branch B in lane 1 of an SSE2 register, as in the
// SSE2 run, and the sections skewed as in the AVX2 run: in tick t section k steps sample t − k on
// what section k − 1 gave in tick t − 1 (carry), so that the four sections of a tick are
// independent of each other. The offset flush comes once before the first section and after
// every section, as in the runs. Each section's sample two back (x2, y2) is taken only at its
// last sample, which must be stepped in an edge tick; Store writes the state back.
struct HalfBandSteps {
  static constexpr int kSections = AllpassCascade::kStages;

  explicit HalfBandSteps(HalfBandFilter& f) noexcept;
  void Store() const noexcept;

  // Tick t of a run of count samples; in is sample t's input (read only when t < count).
  // emit(i, y) takes output i, for the sample the last section steps. An edge tick (kEdge) steps
  // only the sections whose sample lies in the run; the others step them all.
  template <bool kEdge, class Emit>
  [[gnu::always_inline]] void Tick(int t, int count, double in, Emit&& emit) noexcept {
    const __m128d g = _mm_set1_pd(kEpsilon);
#pragma GCC unroll 4
    for (int k = kSections - 1; k >= 0; --k) {  // the last first: each carry read, then written
      const int p = t - k;
      if (kEdge && (p < 0 || p >= count)) continue;
      Section& c = sec[k];
      if (kEdge && p == count - 1) {
        x2[k] = c.x1;
        y2[k] = c.y1;
      }
      const __m128d v = k == 0 ? Flush(_mm_set1_pd(in) + g, g) : carry[k];
      const __m128d xOld = c.x1;
      const __m128d yOld = c.y1;
      c.x1 = c.x0;
      c.x0 = v;
      c.y1 = c.y0;
      c.y0 = AllpassOutput(v, xOld, yOld, c.a);
      const __m128d y = Flush(c.y0, g);
      if (k + 1 < kSections) {
        carry[k + 1] = y;
      } else {
        out = (_mm_cvtsd_f64(y) + prevB) * 0.5;
        prevB = _mm_cvtsd_f64(_mm_unpackhi_pd(y, y));
        emit(p, out);
      }
    }
  }

 private:
  struct Section {
    __m128d a, x0, x1, y0, y1;
  };
  HalfBandFilter& filter;
  Section sec[kSections];
  __m128d x2[kSections], y2[kSections];
  __m128d carry[kSections];
  double out, prevB;
};

#if VD_HALF_BAND_AVX2
// The whole filter over the first 2·pairs samples of x, in place: the offset input, the four
// sections of both branches with the offset flush before the first and after every section, and the
// output from branch A's sample and branch B's previous one, as in the SSE2 path; out and prevB are
// the filter's. Compiled for AVX2 in a unit of its own; called only where the processor supports
// it.
void RunHalfBandPairsAvx2(AllpassCascade& a, AllpassCascade& b, double& out, double& prevB,
                          double* x, int pairs) noexcept;
#endif

struct HalfBandFilter {
  // The offset g is added to each branch input and passes to the output at unity DC gain;
  // r ← (r + g) − g around every section flushes values far below g to zero (once between two
  // sections in the runs, the same bits).
  static constexpr double kOffset = kEpsilon;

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
  static constexpr int kMaxBlock = 512;

  // The ways of computing a run, all with the same bits: Sse2 on every build; Avx2 on 64-bit
  // x86 builds, where the processor and the system support it.
  enum class Path : unsigned char { Sse2, Avx2 };
  using BlockRoutine = void (*)(HalfBandFilter& f, double* x, int n) noexcept;

  static bool Supports(Path path) noexcept;
  // The fastest path this processor supports.
  static Path Fastest() noexcept;
  // Makes ProcessBlock use path, which must be supported.
  void UsePath(Path path) noexcept;

  BlockRoutine blockRoutine;  // the fastest path from the constructor on

  // n calls of Process in place, x[0] first (n ≤ kMaxBlock), with the same results and the same
  // final state.
  void ProcessBlock(double* x, int n) noexcept { blockRoutine(*this, x, n); }

  // The SSE2 path. Branch A runs in lane 0 and branch B in lane 1 of one SSE2 register: both
  // get the same input and the same operations, each on its own coefficients and states. Two
  // sections at a time run over the whole run with their state held locally, so their
  // recursions overlap and bound the loop.
  static void ProcessBlockSse2(HalfBandFilter& f, double* x, int n) noexcept;

  // The AVX2 path (64-bit x86 builds only): a section's step for samples i and i + 1 of both
  // branches in the four lanes of one AVX2 register. A section in z^−2 is two independent
  // recursions, one on even and one on odd samples, so each lane performs exactly the scalar
  // step on its own branch and sample; the outputs of the two samples are formed side by side
  // too. A run of odd length leaves its last sample to the SSE2 path.
  static void ProcessBlockAvx2(HalfBandFilter& f, double* x, int n) noexcept;

 private:
  // The parts of the SSE2 path: the offset and flushed input of both branches, r[2i] for A and
  // r[2i + 1] for B; the sections over n samples of r; the output from r.
  static void Spread(const double* x, double* r, int n) noexcept;
  void RunSectionsSse2(double* r, int n) noexcept;
  void Combine(const double* r, double* x, int n) noexcept;

  static double RunBranch(AllpassCascade& branch, double in) noexcept {
    double r = in + kOffset;
    for (int i = 0; i < AllpassCascade::kStages; ++i) r = FlushedStep(branch.stages[i], r, kOffset);
    return r;
  }
};
