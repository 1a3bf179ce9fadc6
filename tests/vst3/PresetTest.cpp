// The factory .vstpreset files as a VST 3 host loads them: the header names the factory's class,
// the chunk list points at a component state the instance takes, and the instance then holds
// the preset's values and hands back the same state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FactoryPresets.h"
#include "Vst3Host.h"

using namespace vst3;
using vst3host::Instance;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint64_t LittleEndian(const Bytes& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}

struct Chunk {
  std::uint64_t offset = 0, size = 0;
};

// The chunk of that ID from the file's chunk list; an empty one when the list has none.
Chunk FindChunk(const Bytes& file, const char* id) {
  const std::size_t list = LittleEndian(file, 40, 8);
  EXPECT_EQ(std::string(file.begin() + list, file.begin() + list + 4), "List");
  const std::uint64_t count = LittleEndian(file, list + 4, 4);
  for (std::uint64_t e = 0; e < count; ++e) {
    const std::size_t at = list + 8 + 20 * e;
    if (std::memcmp(file.data() + at, id, 4) == 0) {
      return {LittleEndian(file, at + 4, 8), LittleEndian(file, at + 12, 8)};
    }
  }
  return {};
}

}  // namespace

TEST(Vst3Presets, EachFactoryPresetLoadsIntoAnInstance) {
  char classHex[33] = {};
  for (int i = 0; i < 16; ++i)
    std::snprintf(classHex + 2 * i, 3, "%02X", vst3host::TheModule().Class().cid[i]);
  for (const FactoryPreset& preset : kFactoryPresets) {
    SCOPED_TRACE(preset.name);
    std::ifstream f(std::string(VD_PRESETS_DIR) + "/vst3/" + preset.name + ".vstpreset",
                    std::ios::binary);
    ASSERT_TRUE(f) << "no .vstpreset";
    const Bytes file{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    ASSERT_GT(file.size(), 48u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");
    EXPECT_EQ(LittleEndian(file, 4, 4), 1u);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 40), classHex);

    const Chunk comp = FindChunk(file, "Comp");
    ASSERT_EQ(comp.size, 80u);
    ASSERT_LE(comp.offset + comp.size, file.size());
    const Bytes state(file.begin() + comp.offset, file.begin() + comp.offset + comp.size);
    const Chunk info = FindChunk(file, "Info");
    ASSERT_LE(info.offset + info.size, file.size());
    const std::string meta(file.begin() + info.offset, file.begin() + info.offset + info.size);
    EXPECT_NE(meta.find("\"VstPreset\""), std::string::npos);
    EXPECT_NE(meta.find(std::string("value=\"") + preset.name + "\""), std::string::npos);

    // Loaded as a host loads it, on the component and then on the controller side: the host is
    // told once to read the values again, and what it reads then is the preset.
    Instance instance;
    ASSERT_EQ(instance.Start(48000.0, 512, kSample64), kResultOk);
    ASSERT_EQ(instance.SetState(state), kResultOk);
    vst3host::MemoryStream copy(state);
    ASSERT_EQ(instance.Controller()->setComponentState(&copy), kResultOk);
    const auto& restarts = instance.Handler().restarts;
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].flags, kParamValuesChanged);
    ASSERT_EQ(restarts[0].values.size(), static_cast<std::size_t>(kNumParams));
    for (int i = 0; i < kNumParams; ++i) {
      const double range = i == ::kInput ? 2.0 : (i == ::kBypass || i == ::kQuality ? 1.0 : 10.0);
      const double expected = preset.values[static_cast<std::size_t>(i)] / range;
      EXPECT_EQ(restarts[0].values[static_cast<std::size_t>(i)], expected) << "parameter " << i;
      EXPECT_EQ(instance.Controller()->getParamNormalized(static_cast<ParamID>(i)), expected)
          << "parameter " << i;
    }
    EXPECT_EQ(instance.State(), state);
  }
}
