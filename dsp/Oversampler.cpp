/*
 * Finds the widest model path the build and the processor both offer, and defines the routines
 * that branch on it. Each routine tests modelPath once per call, hands the whole block to the twin
 * for a wider path, or else runs the header's templates here. The processor is queried only in
 * Supports, so modelPath must already hold a supported path when a routine runs.
 */
#include "Oversampler.h"

bool Oversampler::Supports(ModelPath path) noexcept {
  switch (path) {
    case ModelPath::Sse2:
      return true;
    case ModelPath::Avx2:
#if VD_MODEL_AVX2
      // Fills the processor data that the next call reads; repeating it is harmless, and an
      // Oversampler built during static initialisation may get here early.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      // Without the AVX2 twins compiled in, even a capable processor gets false, and UseModelPath
      // falls back to Sse2.
      return false;
#endif
    case ModelPath::Avx512:
#if VD_MODEL_AVX512
      __builtin_cpu_init();
      // F alone is not enough: the 128-bit _mm_reduce_pd in OpAmpPair needs DQ and VL as well.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl");
#else
      return false;
#endif
  }
  return false;
}

Oversampler::ModelPath Oversampler::FastestModelPath() noexcept {
  // Widest first, since a processor with AVX-512 normally has AVX2 too and would otherwise stop
  // there.
  if (Supports(ModelPath::Avx512)) return ModelPath::Avx512;
  return Supports(ModelPath::Avx2) ? ModelPath::Avx2 : ModelPath::Sse2;
}

// Everything a routine calls is inlined into it: the per-sample path is one function with no
// call inside.
[[gnu::flatten]] void Oversampler::Process1x(Oversampler& os, CircuitModel& model, double* samples,
                                             int count) noexcept {
#if VD_MODEL_AVX512
  // The return matters: samples are changed in place, so falling through would run the model over
  // them twice.
  if (os.modelPath == ModelPath::Avx512)
    return Process1xOn<ModelPath::Avx512>(os, model, samples, count);
#endif
#if VD_MODEL_AVX2
  if (os.modelPath == ModelPath::Avx2)
    return Process1xOn<ModelPath::Avx2>(os, model, samples, count);
#endif
  Run1x(os, model, samples, count);
}

[[gnu::flatten]] void Oversampler::Process2x(Oversampler& os, CircuitModel& model, double* samples,
                                             int count) noexcept {
#if VD_MODEL_AVX512
  if (os.modelPath == ModelPath::Avx512)
    return Process2xOn<ModelPath::Avx512>(os, model, samples, count);
#endif
#if VD_MODEL_AVX2
  if (os.modelPath == ModelPath::Avx2)
    return Process2xOn<ModelPath::Avx2>(os, model, samples, count);
#endif
  Run2x(os, model, samples, count);
}

[[gnu::flatten]] void Oversampler::Process4x(Oversampler& os, CircuitModel& model, double* samples,
                                             int count) noexcept {
#if VD_MODEL_AVX512
  if (os.modelPath == ModelPath::Avx512)
    return Process4xOn<ModelPath::Avx512>(os, model, samples, count);
#endif
#if VD_MODEL_AVX2
  if (os.modelPath == ModelPath::Avx2)
    return Process4xOn<ModelPath::Avx2>(os, model, samples, count);
#endif
  // Needs 4·count doubles in os.high, hence the halved MaxCount: kMaxBlock/4 samples fill it
  // exactly.
  Run4x(os, model, samples, count);
}

[[gnu::flatten]] void Oversampler::Process1xPair(const Pair& pair, int count) noexcept {
#if VD_MODEL_AVX512
  // Only the first oversampler's path is read; it decides for both channels.
  if (pair.os[0]->modelPath == ModelPath::Avx512)
    return Process1xPairOn<ModelPath::Avx512>(pair, count);
#endif
#if VD_MODEL_AVX2
  if (pair.os[0]->modelPath == ModelPath::Avx2)
    return Process1xPairOn<ModelPath::Avx2>(pair, count);
#endif
  for (int c = 0; c < 2; ++c) Run1x(*pair.os[c], *pair.model[c], pair.samples[c], count);
}

[[gnu::flatten]] void Oversampler::Process2xPair(const Pair& pair, int count) noexcept {
#if VD_MODEL_AVX512
  if (pair.os[0]->modelPath == ModelPath::Avx512)
    return Process2xPairOn<ModelPath::Avx512>(pair, count);
#endif
#if VD_MODEL_AVX2
  if (pair.os[0]->modelPath == ModelPath::Avx2)
    return Process2xPairOn<ModelPath::Avx2>(pair, count);
#endif
  // Each channel uses its own filters, scratch and model, so the order does not affect the result.
  for (int c = 0; c < 2; ++c) Run2x(*pair.os[c], *pair.model[c], pair.samples[c], count);
}

[[gnu::flatten]] void Oversampler::Process4xPair(const Pair& pair, int count) noexcept {
#if VD_MODEL_AVX512
  if (pair.os[0]->modelPath == ModelPath::Avx512)
    return Process4xPairOn<ModelPath::Avx512>(pair, count);
#endif
#if VD_MODEL_AVX2
  if (pair.os[0]->modelPath == ModelPath::Avx2)
    return Process4xPairOn<ModelPath::Avx2>(pair, count);
#endif
  for (int c = 0; c < 2; ++c) Run4x(*pair.os[c], *pair.model[c], pair.samples[c], count);
}
