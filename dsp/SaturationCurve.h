// The measured saturation curve of the op-amp stages' pole node: 8001 output voltages (from
// ground) for the nominal inputs 4 - i/1000 V, i = 0 .. 8000. The circuit's bias point is 4.5 V.
#pragma once

inline constexpr int kSaturationCurvePoints = 8001;
inline constexpr double kSaturationBias = 4.5;  // volts

// Generated data; see the comment in SaturationCurveData.cpp for how it is made.
extern const double kSaturationCurve[kSaturationCurvePoints];
