// The program block taken strictly (as a format that must refuse anything else takes it) beside
// the lenient reader, which applies whatever fits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PluginHarness.h"

namespace {

using testing_support::OpenedPlug;

TEST(StateBlocks, OnlyTheExactProgramBlockIsTakenStrictlyAndARefusalAppliesNothing) {
  auto source = OpenedPlug();
  source->SetPlain(kDrive, 7.0);
  const std::uint8_t* data = nullptr;
  const int size = source->GetStateBlock(false, &data);
  ASSERT_EQ(size, source->ProgramBlockBytes());
  ASSERT_EQ(size, 8 + 8 * kNumParams);
  const std::vector<std::uint8_t> exact(data, data + size);

  auto edited = [&](int at, std::uint8_t byte) {
    std::vector<std::uint8_t> b = exact;
    b[static_cast<std::size_t>(at)] = byte;
    return b;
  };
  std::vector<std::uint8_t> cut(exact.begin(), exact.end() - 1);
  std::vector<std::uint8_t> longer = exact;
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    bool taken;
  } const cases[] = {
      {"as written", exact, true},
      {"one byte short", cut, false},
      {"one byte more", longer, false},
      {"another magic", edited(0, static_cast<std::uint8_t>(exact[0] ^ 1)), false},
      {"another version", edited(6, static_cast<std::uint8_t>(exact[6] + 1)), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    auto plug = OpenedPlug();
    plug->SetPlain(kDrive, 2.0);
    const std::uint8_t* bytes = c.block.empty() ? exact.data() : c.block.data();
    EXPECT_EQ(plug->SetExactProgramBlock(bytes, static_cast<int>(c.block.size())), c.taken)
        << c.what;
    EXPECT_EQ(plug->GetParam(kDrive)->Value(), c.taken ? 7.0 : 2.0) << c.what;
  }

  // The lenient reader takes the short block's values that fit, and says it was cut.
  auto plug = OpenedPlug();
  plug->SetPlain(kDrive, 2.0);
  EXPECT_FALSE(plug->SetStateBlock(false, cut.data(), static_cast<int>(cut.size())));
  EXPECT_EQ(plug->GetParam(kDrive)->Value(), 7.0);
}

}  // namespace
