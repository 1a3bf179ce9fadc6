// Two doubles in the two lanes of an SSE2 register: the packing used where two stages of the same
// structure step side by side. Lane 0 is the low half.
#pragma once

#include <emmintrin.h>

inline __m128d Lanes(double lane0, double lane1) noexcept { return _mm_set_pd(lane1, lane0); }

inline void StoreLanes(__m128d v, double& lane0, double& lane1) noexcept {
  _mm_storel_pd(&lane0, v);
  _mm_storeh_pd(&lane1, v);
}
