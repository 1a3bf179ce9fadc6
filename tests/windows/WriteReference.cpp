// Renders the fixed signal through the Linux plug-in (the module the test host loads) and
// writes the result, the reference that the Windows builds must reproduce bit for bit:
//   vd_write_reference <reference.bin>
// The file holds the rendered doubles, little-endian, one after the other.
#include <cstdio>
#include <exception>
#include <vector>

#include "FixedRender.h"
#include "TestHost.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <reference.bin>\n", argv[0]);
    return 2;
  }
  std::vector<double> samples;
  try {
    samples = fixedrender::RenderWith<testhost::Plugin>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file ||
      std::fwrite(samples.data(), sizeof(double), samples.size(), file) != samples.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    if (file) std::fclose(file);
    return 1;
  }
  std::fclose(file);
  std::printf("reference: %zu samples, fingerprint %016llx\n", samples.size(),
              static_cast<unsigned long long>(fixedrender::Fingerprint(samples)));
  return 0;
}
