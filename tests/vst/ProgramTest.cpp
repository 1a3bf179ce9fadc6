// The program slot and the two state blocks, through the host's program and chunk calls.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ParamTable.h"
#include "TestHost.h"

using testhost::BankBlock;
using testhost::Cut;
using testhost::kBank;
using testhost::kProgram;
using testhost::Plugin;
using testhost::ProgramBlock;

namespace {

using Values = std::array<double, 9>;
constexpr Values kDefaults = {1.0, 5.0, 5.0, 5.0, 5.0, 5.0, 0.0, 0.0, 0.0};
// Every value away from its default, each on the parameter's step.
constexpr Values kTone = {1.5, 7.25, 2.0, 6.5, 3.0, 8.0, 4.0, 1.0, 1.0};

std::array<float, 9> Normalized(const Values& v) {
  std::array<float, 9> n{};
  for (std::size_t i = 0; i < 9; ++i)
    n[i] = static_cast<float>(v[i] / (kParamTable[i].max - kParamTable[i].min));
  return n;
}

// The first k values of a, the rest of b.
Values Mix(const Values& a, const Values& b, std::size_t k) {
  Values v = b;
  for (std::size_t i = 0; i < k && i < 9; ++i) v[i] = a[i];
  return v;
}

}  // namespace

TEST(VstPrograms, TheSingleProgramCarriesTheMakersDomain) {
  Plugin plug;
  EXPECT_EQ(plug.ProgramName(), "www.varnoaudio.com");
  intptr_t result = 0;
  EXPECT_EQ(plug.Text(vst::effGetProgramNameIndexed, 0, 0, &result), "www.varnoaudio.com");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(plug.Text(vst::effGetProgramNameIndexed, 1, 0, &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(plug.Dispatch(vst::effGetProgramNameIndexed, 0, 0, nullptr), 0);
}

TEST(VstPrograms, ProgramNames) {
  Plugin plug;
  plug.Dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>("Grit"));
  EXPECT_EQ(plug.ProgramName(), "Grit");
  plug.Dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>(""));
  EXPECT_EQ(plug.ProgramName(), "Grit");
  plug.Dispatch(vst::effSetProgramName, 0, 0, nullptr);
  EXPECT_EQ(plug.ProgramName(), "Grit");
  // A long name is kept whole in the slot but handed out in 24 characters.
  const std::string longName(300, 'x');
  plug.Dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>(longName.c_str()));
  int written = 0;
  EXPECT_EQ(plug.Text(vst::effGetProgramName, 0, 0, nullptr, &written), std::string(24, 'x'));
  EXPECT_EQ(written, 25);
  const auto bank = plug.GetChunk(kBank);
  ASSERT_GE(bank.size(), 12u);
  EXPECT_EQ(bank[8] | bank[9] << 8, 255) << "names are held to 255 bytes";
}

TEST(VstPrograms, SetProgramKeepsTheLiveValues) {
  Plugin plug;
  plug.Start();
  plug.Set(1, 0.725f);
  plug.Set(8, 1.0f);
  const auto live = plug.Values();
  EXPECT_EQ(plug.Dispatch(vst::effSetProgram, 0, 0), 0);
  EXPECT_EQ(plug.Values(), live);
  plug.Dispatch(vst::effSetProgram, 0, 5);
  EXPECT_EQ(plug.Values(), live);
  EXPECT_EQ(plug.Dispatch(vst::effGetProgram), 0);
}

TEST(VstPrograms, DefaultProgramBlockByteForByte) {
  Plugin plug;
  const std::vector<std::uint8_t> expected = {
      0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00,  // magic, version
      0,    0,    0,    0,    0,    0,    0xF0, 0x3F,  // Input 1.0
      0,    0,    0,    0,    0,    0,    0x14, 0x40,  // Level 5.0
      0,    0,    0,    0,    0,    0,    0x14, 0x40,  // Drive
      0,    0,    0,    0,    0,    0,    0x14, 0x40,  // Low
      0,    0,    0,    0,    0,    0,    0x14, 0x40,  // High
      0,    0,    0,    0,    0,    0,    0x14, 0x40,  // Presence
      0,    0,    0,    0,    0,    0,    0,    0,     // Blend
      0,    0,    0,    0,    0,    0,    0,    0,     // Bypass
      0,    0,    0,    0,    0,    0,    0,    0,     // Quality
  };
  EXPECT_EQ(plug.GetChunk(kProgram), expected);
  EXPECT_EQ(plug.Dispatch(vst::effGetChunk, 1, 0, nullptr), 0);
}

TEST(VstPrograms, BlocksRoundTripIntoAnotherInstance) {
  Plugin a;
  a.Start();
  ASSERT_EQ(a.SetChunk(kProgram, ProgramBlock(kTone)), 1);
  a.Dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>("Round trip"));
  const auto bank = a.GetChunk(kBank);
  EXPECT_EQ(bank.size(), 8u + 4 + 10 + 1 + 72);
  EXPECT_EQ(bank, BankBlock("Round trip", true, kTone));
  Plugin b;
  b.Start();
  EXPECT_EQ(b.SetChunk(kBank, bank), 1);
  EXPECT_EQ(b.Values(), Normalized(kTone));
  EXPECT_EQ(b.ProgramName(), "Round trip");
  EXPECT_EQ(b.GetChunk(kProgram), ProgramBlock(kTone));
}

TEST(VstPrograms, HeaderlessValueListAndRangeLimits) {
  Plugin plug;
  plug.Start();
  EXPECT_EQ(plug.SetChunk(kProgram, ProgramBlock(kTone, false)), 1);
  EXPECT_EQ(plug.Values(), Normalized(kTone));
  // Stored values outside a range are limited to it.
  const Values wild = {-3.0, 12.0, 1e300, 5.0, 5.0, 5.0, -0.0, 7.0, 0.5};
  EXPECT_EQ(plug.SetChunk(kProgram, ProgramBlock(wild)), 1);
  EXPECT_EQ(plug.Display(0), "0.000");
  EXPECT_EQ(plug.Display(1), "10.000");
  EXPECT_EQ(plug.Display(2), "10.000");
  EXPECT_EQ(plug.Display(7), "on");
  // Quality between its steps is read back as the HI it runs as.
  EXPECT_EQ(plug.Get(8), 1.0f);
  EXPECT_EQ(plug.Display(8), "1");
  const Values between = {1.0, 5.0, 5.0, 5.0, 5.0, 5.0, 0.0, 0.5, 0.3};
  EXPECT_EQ(plug.SetChunk(kProgram, ProgramBlock(between)), 1);
  EXPECT_EQ(plug.Get(7), 1.0f);
  EXPECT_EQ(plug.Display(7), "on");
  EXPECT_EQ(plug.Get(8), 1.0f);
}

TEST(VstPrograms, BankRecordsAreLimitedAsProgramBlocksAre) {
  // A bank's record reaches its slot before the slot is applied: it must land as a program
  // block's values do, a NaN keeping the live value, the rest limited to its range.
  const Values wild = {
      -3.0, std::numeric_limits<double>::quiet_NaN(), 1e300, 5.0, 5.0, 5.0, 4.0, 7.0, 0.5};
  const Values expected = {0.0, 7.25, 10.0, 5.0, 5.0, 5.0, 4.0, 1.0, 1.0};
  for (const bool bank : {false, true}) {
    SCOPED_TRACE(bank ? "bank" : "program");
    Plugin plug;
    plug.Start();
    ASSERT_EQ(plug.SetChunk(kProgram, ProgramBlock(kTone)), 1);  // Level 7.25
    EXPECT_EQ(plug.SetChunk(bank ? kBank : kProgram,
                            bank ? BankBlock("Wild", true, wild) : ProgramBlock(wild)),
              1);
    EXPECT_EQ(plug.Values(), Normalized(expected));
    EXPECT_EQ(plug.GetChunk(kProgram), ProgramBlock(expected));
    EXPECT_EQ(plug.GetChunk(kBank),
              BankBlock(bank ? "Wild" : "www.varnoaudio.com", true, expected));
  }
}

TEST(VstPrograms, ProgramBlockCutAtEveryLength) {
  const auto full = ProgramBlock(kTone);
  for (std::size_t n = 0; n <= full.size(); ++n) {
    Plugin plug;
    plug.Start();
    const intptr_t result = plug.SetChunk(kProgram, Cut(full, n));
    // Below 4 bytes the header is missing and the bytes are read as a value list; 4 to 7 bytes
    // hold the magic without the version; from 8 on, whole values before the cut are taken.
    const std::size_t taken = n < 8 ? 0 : (n - 8) / 8;
    EXPECT_EQ(result, n == full.size() ? 1 : 0) << n;
    EXPECT_EQ(plug.Values(), Normalized(Mix(kTone, kDefaults, taken))) << n;
    // The live values went into the slot as well: a bank cut inside its values, which ends by
    // selecting the slot again, brings them back.
    EXPECT_EQ(plug.SetChunk(kBank, Cut(BankBlock("x", true, kDefaults), 30)), 0);
    EXPECT_EQ(plug.Values(), Normalized(Mix(kTone, kDefaults, taken))) << n;
  }
}

TEST(VstPrograms, BankCallWithoutABankVersionReadsAValueList) {
  std::vector<std::uint8_t> oldVersion;
  testhost::PutInt32(oldVersion, 0x70666674);
  testhost::PutInt32(oldVersion, 0x0000FFFF);
  const auto values = ProgramBlock(kTone, false);
  oldVersion.insert(oldVersion.end(), values.begin(), values.end());
  struct Case {
    std::vector<std::uint8_t> block;
    intptr_t answer;
    std::size_t taken;
  } const cases[] = {
      {values, 1, 9},      // no header: read from the first byte
      {oldVersion, 1, 9},  // header of an older version: values from byte 8
      {Cut(oldVersion, 8 + 20), 0, 2},
  };
  for (const Case& c : cases) {
    Plugin plug;
    plug.Start();
    EXPECT_EQ(plug.SetChunk(kBank, c.block), c.answer) << c.block.size();
    const auto expected = Normalized(Mix(kTone, kDefaults, c.taken));
    EXPECT_EQ(plug.Values(), expected) << c.block.size();
    EXPECT_EQ(plug.ProgramName(), "www.varnoaudio.com") << c.block.size();
    // The values went into the slot: a bank cut inside its values selects it again.
    EXPECT_EQ(plug.SetChunk(kBank, Cut(BankBlock("x", true, kDefaults), 30)), 0);
    EXPECT_EQ(plug.Values(), expected) << c.block.size();
  }
}

TEST(VstPrograms, BankBlockCutAtEveryLength) {
  const std::string name = "Bank tone";
  const auto full = BankBlock(name, true, kTone);
  for (std::size_t n = 0; n <= full.size(); ++n) {
    Plugin plug;
    plug.Start();
    const intptr_t result = plug.SetChunk(kBank, Cut(full, n));
    EXPECT_EQ(result, n == full.size() ? 1 : 0) << n;
    // A cut record is dropped: selecting the slot again brings back what it held.
    EXPECT_EQ(plug.Values(), Normalized(n == full.size() ? kTone : kDefaults)) << n;
    const bool nameRead = n >= 8 + 4 + name.size();
    EXPECT_EQ(plug.ProgramName(), nameRead ? name : "www.varnoaudio.com") << n;
  }
}

TEST(VstPrograms, BankWithFlagZeroNamesAUserPreset) {
  struct Case {
    const char* name;
    const char* after;
  } const cases[] = {{"Tone", "user preset 1"}, {"my user preset", "user preset 2"}};
  for (const Case& c : cases) {
    Plugin plug;
    plug.Start();
    plug.Set(1, 0.725f);
    const auto live = plug.Values();
    EXPECT_EQ(plug.SetChunk(kBank, BankBlock(c.name, false, kTone)), 1);
    EXPECT_EQ(plug.ProgramName(), c.after);
    EXPECT_EQ(plug.Values(), live);
  }
}

TEST(VstPrograms, BankGivenAsProgramAndTheReverse) {
  {
    // The slot record is read as values: a short name leaves enough bytes for nine of them,
    // all misread, and the name stays.
    Plugin plug;
    plug.Start();
    EXPECT_EQ(plug.SetChunk(kProgram, BankBlock("Tone", true, kTone)), 1);
    EXPECT_NE(plug.Values(), Normalized(kTone));
    for (float v : plug.Values()) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
    }
    EXPECT_EQ(plug.ProgramName(), "www.varnoaudio.com");
  }
  {
    // Read as a bank, the default program block holds a name length of 0 (the low half of
    // Input's 1.0) and a flag byte of 0: the slot is renamed and keeps the live values.
    Plugin plug;
    plug.Start();
    plug.Set(2, 0.2f);
    const auto live = plug.Values();
    EXPECT_EQ(plug.SetChunk(kBank, ProgramBlock(kDefaults)), 1);
    EXPECT_EQ(plug.ProgramName(), "user preset 1");
    EXPECT_EQ(plug.Values(), live);
  }
}

TEST(VstPrograms, BadNameLengthsAreRefused) {
  struct Case {
    std::int32_t length;
    std::size_t bytes;
  } const cases[] = {{-5, 4}, {-1, 200}, {0x7fffffff, 8}, {100, 99}};
  for (const Case& c : cases) {
    Plugin plug;
    plug.Start();
    std::vector<std::uint8_t> block;
    testhost::PutInt32(block, 0x70666674);
    testhost::PutInt32(block, 0x00010000);
    testhost::PutInt32(block, c.length);
    block.resize(block.size() + c.bytes, 1);
    EXPECT_EQ(plug.SetChunk(kBank, block), 0) << c.length;
    EXPECT_EQ(plug.ProgramName(), "www.varnoaudio.com");
    EXPECT_EQ(plug.Values(), Normalized(kDefaults));
  }
}

TEST(VstPrograms, LongNameInABankIsCut) {
  Plugin plug;
  const std::string name(300, 'n');
  EXPECT_EQ(plug.SetChunk(kBank, BankBlock(name, true, kTone)), 1);
  EXPECT_EQ(plug.Values(), Normalized(kTone));
  EXPECT_EQ(plug.GetChunk(kBank), BankBlock(std::string(255, 'n'), true, kTone));
}

TEST(VstPrograms, NoBlockChangesNothing) {
  Plugin plug;
  plug.Start();
  plug.Set(3, 0.9f);
  const auto live = plug.Values();
  EXPECT_EQ(plug.Dispatch(vst::effSetChunk, 0, 80, nullptr), 0);
  EXPECT_EQ(plug.Dispatch(vst::effSetChunk, 1, 80, nullptr), 0);
  auto block = ProgramBlock(kTone);
  EXPECT_EQ(plug.Dispatch(vst::effSetChunk, 1, -80, block.data()), 0);
  EXPECT_EQ(plug.Values(), live);
  EXPECT_EQ(plug.Dispatch(vst::effGetChunk, 0, 0, nullptr), 0);
}

TEST(VstPrograms, HostHandsBackTheBlockItGot) {
  Plugin plug;
  plug.Start();
  plug.Set(1, 0.725f);
  for (vst::int32 kind : {0, 1}) {
    void* data = nullptr;
    const intptr_t size = plug.Dispatch(vst::effGetChunk, kind, 0, &data);
    ASSERT_GT(size, 0);
    EXPECT_EQ(plug.Dispatch(vst::effSetChunk, kind, size, data), 1);
    EXPECT_EQ(plug.Display(1), "7.250");
  }
}
