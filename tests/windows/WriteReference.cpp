// Renders the fixed signal through the Linux plug-in and writes the result, the reference that
// the Windows builds must reproduce bit for bit:
//   vd_write_reference <plugin.so> <reference.bin>
// The file holds the rendered doubles, little-endian, one after the other.
#include <cstdio>
#include <vector>

#include "FixedRender.h"
#include "PluginModule.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <plugin.so> <reference.bin>\n", argv[0]);
    return 2;
  }
  PluginModule module(argv[1]);
  vst::AEffect* effect = module.Create(MinimalHost);
  if (!effect) {
    std::fprintf(stderr, "cannot make an instance of %s: %s\n", argv[1], module.Error().c_str());
    return 1;
  }
  const std::vector<double> samples = fixedrender::Render(effect);
  Dispatch(effect, vst::effClose);

  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(samples.data(), sizeof(double), samples.size(), file) != samples.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    if (file) std::fclose(file);
    return 1;
  }
  std::fclose(file);
  std::printf("reference: %zu samples, fingerprint %016llx\n", samples.size(),
              static_cast<unsigned long long>(fixedrender::Fingerprint(samples)));
  return 0;
}
