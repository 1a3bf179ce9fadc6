// The fixed offset that keeps the silent recursions of the model, the tone filter and the
// oversampler at small normal values instead of exact zeros or denormal numbers. It is added at
// a few named points only; each stage says where.
#pragma once

inline constexpr double kEpsilon = 1e-18;
