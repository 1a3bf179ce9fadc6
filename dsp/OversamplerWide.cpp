// The routines' twins for one wider model path, in a unit compiled for its instruction set:
// built twice, with VD_WIDE_PATH naming the path (Avx2, or Avx512 for AVX-512 F, DQ and VL).
// Each twin is one flat function: everything it calls is inlined into it, so the unit defines
// the six routines (one channel, two) and nothing else with outside linkage, and no code built for
// the wider set can stand in for a function of the other units. The arithmetic is the SSE2 path's
// in the three-operand encoding; the table index takes SSE4.1's unsigned minimum, and on AVX-512
// the table fraction is one vreducepd (OpAmpPair.h).
#include "Oversampler.h"
#include "StereoRun.h"

using Path = Oversampler::ModelPath;

template <>
[[gnu::flatten]] void Oversampler::Process1xOn<Path::VD_WIDE_PATH>(Oversampler& os,
                                                                   CircuitModel& model,
                                                                   double* samples,
                                                                   int count) noexcept {
  Run1x(os, model, samples, count);
}

template <>
[[gnu::flatten]] void Oversampler::Process2xOn<Path::VD_WIDE_PATH>(Oversampler& os,
                                                                   CircuitModel& model,
                                                                   double* samples,
                                                                   int count) noexcept {
  Run2x(os, model, samples, count);
}

template <>
[[gnu::flatten]] void Oversampler::Process4xOn<Path::VD_WIDE_PATH>(Oversampler& os,
                                                                   CircuitModel& model,
                                                                   double* samples,
                                                                   int count) noexcept {
  Run4x(os, model, samples, count);
}

template <>
[[gnu::flatten]] void Oversampler::Process1xPairOn<Path::VD_WIDE_PATH>(const Pair& pair,
                                                                       int count) noexcept {
  RunStereo1x(pair, count);
}

template <>
[[gnu::flatten]] void Oversampler::Process2xPairOn<Path::VD_WIDE_PATH>(const Pair& pair,
                                                                       int count) noexcept {
  RunStereo2x(pair, count);
}

template <>
[[gnu::flatten]] void Oversampler::Process4xPairOn<Path::VD_WIDE_PATH>(const Pair& pair,
                                                                       int count) noexcept {
  RunStereo4x(pair, count);
}
