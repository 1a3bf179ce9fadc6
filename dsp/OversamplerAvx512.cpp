// The routines' twins for ModelPath Avx512, in a unit compiled for AVX-512 F, DQ and VL. Each
// is one flat function: everything it calls is inlined into it, so the unit defines the three
// routines and nothing else with outside linkage, and no code built for AVX-512 can stand in
// for a function of the other units.
#include "Oversampler.h"

[[gnu::flatten]] void Oversampler::Process1xAvx512(Oversampler& os, CircuitModel& model,
                                                   double* samples, int count) noexcept {
  Run1x(os, model, samples, count);
}

[[gnu::flatten]] void Oversampler::Process2xAvx512(Oversampler& os, CircuitModel& model,
                                                   double* samples, int count) noexcept {
  Run2x(os, model, samples, count);
}

[[gnu::flatten]] void Oversampler::Process4xAvx512(Oversampler& os, CircuitModel& model,
                                                   double* samples, int count) noexcept {
  Run4x(os, model, samples, count);
}
