// What only the Windows CLAP build can show, run under Wine by scripts/test.d/60-windows.sh
// beside the module, lifecycle, audio and state checks of the Linux test host: the fixed program
// rendered through the DLL equals the Linux VST 2.4 build's render bit for bit (VD_REFERENCE).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ClapHost.h"
#include "FixedRender.h"

TEST(ClapWindows, FixedProgramMatchesTheLinuxBuild) {
  const char* path = std::getenv("VD_REFERENCE");
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  ASSERT_NE(file, nullptr) << "VD_REFERENCE=" << (path ? path : "");
  std::vector<double> reference;
  double sample;
  while (std::fread(&sample, sizeof sample, 1, file) == 1) reference.push_back(sample);
  std::fclose(file);

  const std::vector<double> rendered = claphost::FixedRender();
  ASSERT_EQ(rendered.size(), reference.size());
  EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(double)), 0);
  std::printf("CLAP fixed render: %zu samples, fingerprint %016llx\n", rendered.size(),
              static_cast<unsigned long long>(fixedrender::Fingerprint(rendered)));
}
