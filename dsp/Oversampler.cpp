#include "Oversampler.h"

// Everything a routine calls is inlined into it: the per-sample path is one function with no
// call inside.
[[gnu::flatten]] void Oversampler::Process2x(Oversampler& os, CircuitModel& model, double* samples,
                                             int count) noexcept {
  Run2x(os, model, samples, count);
}

[[gnu::flatten]] void Oversampler::Process4x(Oversampler& os, CircuitModel& model, double* samples,
                                             int count) noexcept {
  Run4x(os, model, samples, count);
}
