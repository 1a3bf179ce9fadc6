// Two doubles in the two lanes of an SSE2 register: the packing used where two stages of the same
// structure step side by side. Lane 0 is the low half.
#pragma once

#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

inline __m128d Lanes(double lane0, double lane1) noexcept { return _mm_set_pd(lane1, lane0); }

inline void StoreLanes(__m128d v, double& lane0, double& lane1) noexcept {
  _mm_storel_pd(&lane0, v);
  _mm_storeh_pd(&lane1, v);
}

// Per lane, a where mask is all ones and b where it is zero: one blend where the unit is built
// for SSE4.1 (the wider model paths), which picks by the mask's sign bit and so the same lanes.
[[gnu::always_inline]] inline __m128d SelectLanes(__m128d mask, __m128d a, __m128d b) noexcept {
#if defined(__SSE4_1__)
  return _mm_blendv_pd(b, a, mask);
#else
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
#endif
}

// All ones in the lane other than L, zero in lane L.
template <int L>
inline __m128d OtherLane() noexcept {
  return L == 0 ? _mm_castsi128_pd(_mm_set_epi32(-1, -1, 0, 0))
                : _mm_castsi128_pd(_mm_set_epi32(0, 0, -1, -1));
}
