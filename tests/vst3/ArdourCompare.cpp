// Compares Ardour's export of the bass clip through VARNO DURNEL (scripts/ardour) with the same
// clip rendered here through the same bundle's single-precision path:
//   vd_vst3_ardour_compare <export.wav> <offset>
// The export must be a 32-bit float stereo WAV whose frame n + offset holds sample n of the clip
// (Ardour's generator runs ahead of its export by the track's playback latency); from the first
// sample on (the silent blocks Ardour runs through the plug-in before an export leave no trace:
// the instance starts settled) every sample of both channels must be within 1e-5 of the render's
// peak. Prints the figures; exit status
// 1 on a mismatch, 2 on a file that cannot be read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "Vst3Host.h"

namespace {

// Sample n of the clip, as scripts/ardour/vd-bass-clip.lua computes it.
double Bass(std::int64_t n) {
  const double env = 1.0 - static_cast<double>(n % 12000) / 12000.0;
  const double square = (n / 436) % 2 == 0 ? 1.0 : -1.0;
  const double saw = static_cast<double>(n % 873) / 873.0 * 2.0 - 1.0;
  return 0.5 * env * (0.7 * square + 0.3 * saw);
}

struct Wav {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
};

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads a 32-bit float WAV; false when the file is no such WAV.
bool ReadWav(const char* path, Wav* wav) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::vector<unsigned char> d;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) {
    return false;
  }
  bool format = false;
  for (std::size_t at = 12; at + 8 <= d.size();) {
    const std::uint32_t size = Le32(d.data() + at + 4);
    const std::size_t body = at + 8;
    if (size > d.size() - body) return false;
    if (!std::memcmp(d.data() + at, "fmt ", 4) && size >= 16) {
      const int tag = d[body] | (d[body + 1] << 8);
      wav->channels = d[body + 2] | (d[body + 3] << 8);
      wav->rate = static_cast<int>(Le32(d.data() + body + 4));
      const int bits = d[body + 14] | (d[body + 15] << 8);
      format = (tag == 3 || tag == 0xFFFE) && bits == 32 && wav->channels > 0;
    } else if (!std::memcmp(d.data() + at, "data", 4) && format) {
      wav->samples.resize(size / 4);
      std::memcpy(wav->samples.data(), d.data() + body, wav->samples.size() * 4);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <export.wav> <offset>\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long offset = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end || offset < 0 || offset > 1 << 20) {
    std::fprintf(stderr, "offset '%s' is no frame count\n", argv[2]);
    return 2;
  }
  Wav wav;
  if (!ReadWav(argv[1], &wav) || wav.channels != 2) {
    std::fprintf(stderr, "%s: not a 32-bit float stereo WAV\n", argv[1]);
    return 2;
  }
  const int frames = static_cast<int>(wav.samples.size() / 2) - static_cast<int>(offset);
  const int skip = 0;  // frames not compared
  if (frames <= skip) {
    std::fprintf(stderr, "%s: only %d frames\n", argv[1], frames);
    return 1;
  }

  // Ardour's settings: its block size, Drive at 7.5 (normalised 0.75), the rest at defaults.
  constexpr int kBlock = 1024;
  std::vector<float> out0(static_cast<std::size_t>(frames)), out1(static_cast<std::size_t>(frames));
  try {
    vst3host::Instance instance;
    if (instance.Start(wav.rate, kBlock, vst3::kSample32) != vst3::kResultOk) {
      std::fprintf(stderr, "rate %d refused\n", wav.rate);
      return 1;
    }
    std::vector<float> in(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) in[static_cast<std::size_t>(i)] = static_cast<float>(Bass(i));
    vst3host::ParamChanges drive;
    drive.Add(2, 0, 0.75);
    for (int pos = 0; pos < frames; pos += kBlock) {
      const int n = std::min(kBlock, frames - pos);
      instance.Process<float>(in.data() + pos, out0.data() + pos, out1.data() + pos, n,
                              pos == 0 ? &drive : nullptr, false);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }

  double peak = 0.0;
  double worst = 0.0;
  int worstAt = -1;
  int identical = 0;
  for (int i = skip; i < frames; ++i) {
    const auto k = static_cast<std::size_t>(i);
    peak = std::max(peak, static_cast<double>(std::fabs(out0[k])));
    for (int c = 0; c < 2; ++c) {
      const float ours = c == 0 ? out0[k] : out1[k];
      const float theirs =
          wav.samples[2 * (k + static_cast<std::size_t>(offset)) + static_cast<std::size_t>(c)];
      const double diff = std::fabs(static_cast<double>(ours) - static_cast<double>(theirs));
      if (!(diff <= worst)) {
        worst = diff;
        worstAt = i;
      }
      if (ours == theirs) ++identical;
    }
  }
  if (const char* dump = std::getenv("VD_RENDER_DUMP")) {
    if (std::FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(out0.data(), sizeof(float), out0.size(), f);
      std::fclose(f);
    }
  }
  const double bound = 1e-5 * peak;
  std::printf(
      "ardour export: %d frames at %d Hz from frame %ld; after %d frames: peak %.6f, largest "
      "difference "
      "%.3g (%.3g of peak) at frame %d, %d of %d samples identical\n",
      frames, wav.rate, offset, skip, peak, worst, peak > 0 ? worst / peak : 0.0, worstAt,
      identical, 2 * (frames - skip));
  if (!(peak > 0.01) || !(worst <= bound)) {
    std::fprintf(stderr, "%s: differs from the render by %.3g, more than 1e-5 of its peak %.6f\n",
                 argv[1], worst, peak);
    return 1;
  }
  return 0;
}
