// What an output sample format does to the plug-in's output: integer formats round to their
// steps and stop at full scale, those of 16 bits or fewer with TPDF dither unless it is turned
// off; float formats keep the value (as a float for 32-bit float). The renderer hands the
// quantised values to libsndfile, so the levels it reports are those of the file.
#pragma once

#include <cstdint>

namespace render {

class Quantiser {
 public:
  // subtype: the libsndfile sample format (SF_FORMAT_PCM_16 ...). seed: the dither generator's
  // start; each channel has its own quantiser and seed.
  Quantiser(int subtype, bool dither, std::uint64_t seed);

  // The value as the file stores it: an integer format's value stops at its largest step.
  double Apply(double x);
  // Largest value an integer format holds, 0 for float formats.
  double FullScale() const { return mScale > 0.0 ? (mScale - 1.0) / mScale : 0.0; }

 private:
  double Uniform();
  double mScale = 0.0;  // steps per unit: 32768 for 16 bits; 0 for float formats
  bool mFloat32 = false;
  bool mDither = false;
  std::uint64_t mState;
};

// A seed from text (FNV-1a), so that the same file gives the same dither.
std::uint64_t SeedFrom(const char* text, std::uint64_t salt);

}  // namespace render
