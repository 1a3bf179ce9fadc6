// Two half-band filters stepped one sample per tick side by side in the four lanes of an AVX
// register (filter 0's branches A and B in lanes 0 and 1, filter 1's in lanes 2 and 3), each at
// its own tick: every lane performs exactly what HalfBandSteps performs in its lane, sections
// skewed in the same way, so each filter gets the bits of its own HalfBandSteps. In an edge tick
// a filter whose section has no sample keeps that section's state. The bank below packs two
// channels' interpolating filters together and their decimating ones together. Included
// only by the units built for AVX2 or AVX-512 (dsp/OversamplerWide.cpp).
#pragma once

#include <immintrin.h>

#include <array>

#include "HalfBandFilter.h"
#include "Oversampler.h"

// Everything here has internal linkage: what the unit does not inline stays its own.
namespace {

struct HalfBandQuad {
  static constexpr int kSections = HalfBandSteps::kSections;

  HalfBandQuad(HalfBandFilter& first, HalfBandFilter& second) noexcept
      : filter{&first, &second},
        out(_mm_set_pd(second.out, first.out)),
        prevB(_mm_set_pd(second.prevB, first.prevB)) {
    for (int k = 0; k < kSections; ++k) {
      auto lanes = [&](auto member) {
        const AllpassStage& a0 = first.branchA.stages[k];
        const AllpassStage& b0 = first.branchB.stages[k];
        const AllpassStage& a1 = second.branchA.stages[k];
        const AllpassStage& b1 = second.branchB.stages[k];
        return _mm256_set_pd(b1.*member, a1.*member, b0.*member, a0.*member);
      };
      sec[k] = {lanes(&AllpassStage::a), lanes(&AllpassStage::x0), lanes(&AllpassStage::x1),
                lanes(&AllpassStage::y0), lanes(&AllpassStage::y1)};
      x2[k] = lanes(&AllpassStage::x2);
      y2[k] = lanes(&AllpassStage::y2);
      carry[k] = _mm256_setzero_pd();
    }
  }

  void Store() const noexcept {
    for (int k = 0; k < kSections; ++k) {
      auto store = [&](__m256d v, auto member) {
        alignas(32) double lane[4];
        _mm256_store_pd(lane, v);
        filter[0]->branchA.stages[k].*member = lane[0];
        filter[0]->branchB.stages[k].*member = lane[1];
        filter[1]->branchA.stages[k].*member = lane[2];
        filter[1]->branchB.stages[k].*member = lane[3];
      };
      store(sec[k].x0, &AllpassStage::x0);
      store(sec[k].x1, &AllpassStage::x1);
      store(x2[k], &AllpassStage::x2);
      store(sec[k].y0, &AllpassStage::y0);
      store(sec[k].y1, &AllpassStage::y1);
      store(y2[k], &AllpassStage::y2);
    }
    StoreLanes(out, filter[0]->out, filter[1]->out);
    StoreLanes(prevB, filter[0]->prevB, filter[1]->prevB);
  }

  // Filter 0 at tick t0 on input in0, filter 1 at tick t1 on in1, both runs of count samples
  // (inputs read only when in the run); emit(f, i, y) takes filter f's output i.
  template <bool kEdge, class Emit>
  [[gnu::always_inline]] void Tick(int t0, int t1, int count, double in0, double in1,
                                   Emit&& emit) noexcept {
    const __m256d g = _mm256_set1_pd(kEpsilon);
#pragma GCC unroll 4
    for (int k = kSections - 1; k >= 0; --k) {  // the last first: each carry read, then written
      const int p0 = t0 - k;
      const int p1 = t1 - k;
      const bool due0 = !kEdge || (p0 >= 0 && p0 < count);
      const bool due1 = !kEdge || (p1 >= 0 && p1 < count);
      if (kEdge && !due0 && !due1) continue;
      Section& c = sec[k];
      const Section before = c;
      if (kEdge) {
        const __m256d last = Filters(p0 == count - 1, p1 == count - 1);
        x2[k] = _mm256_blendv_pd(x2[k], c.x1, last);
        y2[k] = _mm256_blendv_pd(y2[k], c.y1, last);
      }
      const __m256d v = k == 0 ? Flush(_mm256_set_pd(in1, in1, in0, in0) + g, g) : carry[k];
      const __m256d xOld = c.x1;
      const __m256d yOld = c.y1;
      c.x1 = c.x0;
      c.x0 = v;
      c.y1 = c.y0;
      c.y0 = AllpassOutput(v, xOld, yOld, c.a);
      const __m256d y = Flush(c.y0, g);
      if (kEdge && !(due0 && due1)) {
        const __m256d idle = Filters(!due0, !due1);
        c.x0 = _mm256_blendv_pd(c.x0, before.x0, idle);
        c.x1 = _mm256_blendv_pd(c.x1, before.x1, idle);
        c.y0 = _mm256_blendv_pd(c.y0, before.y0, idle);
        c.y1 = _mm256_blendv_pd(c.y1, before.y1, idle);
      }
      if (k + 1 < kSections) {
        carry[k + 1] = y;
        continue;
      }
      // Lanes (A0, A1) and (B0, B1): out = (A + prevB)·0.5, prevB = B, per filter.
      const __m128d low = _mm256_castpd256_pd128(y);
      const __m128d high = _mm256_extractf128_pd(y, 1);
      const __m128d a = _mm_unpacklo_pd(low, high);
      const __m128d b = _mm_unpackhi_pd(low, high);
      const __m128d o = (a + prevB) * 0.5;
      if (kEdge && !(due0 && due1)) {
        const __m128d idle = _mm_castsi128_pd(_mm_set_epi64x(due1 ? 0 : -1, due0 ? 0 : -1));
        out = _mm_blendv_pd(o, out, idle);
        prevB = _mm_blendv_pd(b, prevB, idle);
      } else {
        out = o;
        prevB = b;
      }
      if (due0) emit(0, p0, _mm_cvtsd_f64(o));
      if (due1) emit(1, p1, _mm_cvtsd_f64(_mm_unpackhi_pd(o, o)));
    }
  }

 private:
  struct Section {
    __m256d a, x0, x1, y0, y1;
  };

  // All ones in filter 0's lanes where first, in filter 1's where second.
  static __m256d Filters(bool first, bool second) noexcept {
    const long long f0 = first ? -1 : 0;
    const long long f1 = second ? -1 : 0;
    return _mm256_castsi256_pd(_mm256_set_epi64x(f1, f1, f0, f0));
  }

  HalfBandFilter* filter[2];
  Section sec[kSections];
  __m256d x2[kSections], y2[kSections];
  __m256d carry[kSections];
  __m128d out, prevB;
};

// Two channels' interpolating filters in one HalfBandQuad, their decimating ones in another.
struct PackedFiltersStereo {
  PackedFiltersStereo(const std::array<HalfBandFilter*, 2>& up,
                      const std::array<HalfBandFilter*, 2>& down) noexcept
      : ups(*up[0], *up[1]), downs(*down[0], *down[1]) {}

  template <bool kEdge, class Emit>
  [[gnu::always_inline]] void TickUp(int t, int n, const std::array<double, 2>& x,
                                     Emit&& emit) noexcept {
    ups.Tick<kEdge>(t, t, n, x[0], x[1], emit);
  }
  template <bool kEdge, class Emit>
  [[gnu::always_inline]] void TickDown(int t, int n, const std::array<double, 2>& x,
                                       Emit&& emit) noexcept {
    downs.Tick<kEdge>(t, t, n, x[0], x[1], emit);
  }

  void Store() const noexcept {
    ups.Store();
    downs.Store();
  }

  HalfBandQuad ups, downs;
};

}  // namespace
