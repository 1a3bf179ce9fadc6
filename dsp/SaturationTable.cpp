/*
 * Shifts the shared curve to volts around the bias, then derives the cubics and grid limits from
 * it.
 */
#include "SaturationTable.h"

void SaturationTable::Build() noexcept {
  for (int i = 0; i < kSaturationCurvePoints; ++i)
    values[i] = kSaturationCurve[i] - kSaturationBias;
  count = kSaturationCurvePoints;
  // Ends at i = 7998, because CubicAt reads values[i + 2], there the last point, 8000.
  for (int i = 1; i + 2 < count; ++i) {
    const SaturationCubic c = CubicAt(values + i);
    cubic3[i] = c.c3;
    cubic2[i] = c.c2;
    cubic1[i] = c.c1;
    cubic0[i] = c.c0;
  }
  clampHighIndex = 3;
  clampLowIndex = 7997;
  clampHigh = 3.9970003749531307;  // 4 − 3/1000.125
  clampLow = -3.9970003749531307;
  rangeHigh = 4.0;
  rangeLow = -4.0;
  origin = 4.0;
  scale = 1000.1250000000001;  // one ulp above 8001/8, as the measured grid was stored
}
