#include "Quantiser.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace render {

Quantiser::Quantiser(int subtype, bool dither, std::uint64_t seed) : mState(seed | 1u) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      mScale = 128.0;
      break;
    case SF_FORMAT_PCM_16:
      mScale = 32768.0;
      break;
    case SF_FORMAT_PCM_24:
      mScale = 8388608.0;
      break;
    case SF_FORMAT_PCM_32:
      mScale = 2147483648.0;
      break;
    case SF_FORMAT_FLOAT:
      mFloat32 = true;
      break;
    default:
      break;
  }
  mDither = dither && mScale > 0.0 && mScale <= 32768.0;
}

double Quantiser::Uniform() {
  // xorshift64*: a fixed sequence for a fixed seed on every machine.
  mState ^= mState >> 12;
  mState ^= mState << 25;
  mState ^= mState >> 27;
  const std::uint64_t r = mState * 0x2545F4914F6CDD1DULL;
  return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

double Quantiser::Apply(double x) {
  if (mFloat32) return static_cast<double>(static_cast<float>(x));
  if (mScale == 0.0) return x;
  double steps = x * mScale;
  if (steps != steps) steps = 0.0;  // a NaN from a hosted plug-in is written as silence
  // Triangular noise of one step either side: the difference of two uniform values.
  if (mDither) steps += Uniform() - Uniform();
  // Round half to even, as libsndfile's own conversion does; then the format's limits.
  const double q = std::clamp(std::nearbyint(steps), -mScale, mScale - 1.0);
  return q / mScale;
}

std::uint64_t SeedFrom(const char* text, std::uint64_t salt) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ salt;
  for (const char* p = text; p && *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace render
