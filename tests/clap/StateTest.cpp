// The state through the host's streams: the VST 2.4 program block, byte for byte, written and
// read in odd piece sizes; short, long, foreign and failing streams refused with nothing changed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ClapHost.h"
#include "TestHost.h"

using claphost::Instance;

namespace {

// Parameters 2 and 6 are 7.25 and 8.0 here, while a fresh instance reports 5.0 and 0.0, so a load
// that took effect can be told from one that did not.
const std::array<double, 9> kValues = {1.5, 2.0, 7.25, 3.0, 6.5, 4.0, 8.0, 0.0, 1.0};

// Sets the values as parameter events through a flush, so no audio has to be processed first.
void SetAll(Instance& instance, const std::array<double, 9>& values) {
  claphost::EventList events;
  for (clap::Id i = 0; i < 9; ++i) events.AddValue(0, i, values[i]);
  instance.Flush(&events);
}

std::array<double, 9> Values(const Instance& instance) {
  std::array<double, 9> values{};
  for (clap::Id i = 0; i < 9; ++i) values[i] = instance.Value(i);
  return values;
}

}  // namespace

TEST(ClapState, SavesTheProgramBlockInAnyPieceSize) {
  Instance instance;
  SetAll(instance, kValues);
  const std::vector<std::uint8_t> block = testhost::ProgramBlock(kValues);
  ASSERT_EQ(block.size(), 80u);
  // For the 80-byte block, 7 leaves a last piece of 3 bytes (11 * 7 = 77), 79 leaves a single
  // byte, 80 fits exactly and 4096 is more than the whole block.
  for (std::uint64_t chunk : {1u, 7u, 13u, 79u, 80u, 4096u}) {
    SCOPED_TRACE(chunk);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(instance.Save(&saved, chunk));
    EXPECT_EQ(saved, block);
  }
}

TEST(ClapState, LoadsInAnyPieceSizeAndRoundTrips) {
  const std::vector<std::uint8_t> block = testhost::ProgramBlock(kValues);
  for (std::uint64_t chunk : {1u, 5u, 9u, 80u, 1000u}) {
    SCOPED_TRACE(chunk);
    // A new instance for each size, so values left by an earlier load cannot pass for this one's.
    Instance instance;
    ASSERT_TRUE(instance.Load(block, chunk));
    EXPECT_EQ(Values(instance), kValues);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(instance.Save(&saved, 3));
    EXPECT_EQ(saved, block);
  }
}

TEST(ClapState, RefusesWhatIsNotItsBlockAndKeepsTheValues) {
  const std::vector<std::uint8_t> block = testhost::ProgramBlock(kValues);
  std::vector<std::uint8_t> foreign = block;
  // The length stays right, so only the content can give this block away.
  foreign[0] ^= 0xFF;
  std::vector<std::uint8_t> longer = block;
  longer.push_back(0);
  std::vector<std::uint8_t> huge(20000, 0);
  // Like longer, this begins with a complete valid block: a loader that stops reading after 80
  // bytes would wrongly accept both.
  std::memcpy(huge.data(), block.data(), block.size());
  const std::vector<std::vector<std::uint8_t>> bad = {{},
                                                      testhost::Cut(block, 79),
                                                      testhost::Cut(block, 8),
                                                      foreign,
                                                      longer,
                                                      huge,
                                                      testhost::ProgramBlock(kValues, false)};
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Instance instance;
    EXPECT_FALSE(instance.Load(bad[i], 7));
    // Both differ from kValues, so a load that fails after applying some values would show here.
    EXPECT_EQ(instance.Value(2), 5.0);
    EXPECT_EQ(instance.Value(6), 0.0);
  }
}

TEST(ClapState, FailingStreamsAreAnsweredFalse) {
  Instance instance;
  const clap::Plugin* p = instance.Plugin();
  const auto* state = instance.Ext<clap::PluginState>(clap::kExtState);
  // A reader that fails at once, and one that fails after the first ten bytes.
  struct Reader {
    int calls = 0;
    std::vector<std::uint8_t> block;
  } reader{0, testhost::ProgramBlock(kValues)};
  // A lambda without captures converts to the plain function pointer the stream holds, so its
  // state travels through ctx.
  clap::IStream failing{&reader, [](const clap::IStream* s, void* buffer, std::uint64_t size) {
                          auto* r = static_cast<Reader*>(s->ctx);
                          // The first call from a zero count delivers ten bytes and later ones
                          // fail; the size check keeps the copy inside the caller's buffer.
                          if (r->calls++ > 0 || size < 10) return std::int64_t{-1};
                          std::memcpy(buffer, r->block.data(), 10);
                          return std::int64_t{10};
                        }};
  EXPECT_FALSE(state->load(p, &failing));
  EXPECT_EQ(instance.Value(2), 5.0);
  // With the count already at 1, the very first read fails, before any byte arrives.
  reader.calls = 1;
  EXPECT_FALSE(state->load(p, &failing));
  // A writer that takes nothing, one that fails, one that claims more than it was given.
  for (std::int64_t answer : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1000}}) {
    // The answer itself is the context; 1000 is more than the whole 80-byte block, so no piece
    // offered can justify it.
    clap::OStream writer{&answer, [](const clap::OStream* s, const void*, std::uint64_t) {
                           return *static_cast<std::int64_t*>(s->ctx);
                         }};
    EXPECT_FALSE(state->save(p, &writer)) << answer;
  }
  EXPECT_FALSE(state->save(p, nullptr));
  EXPECT_FALSE(state->load(p, nullptr));
  // The stream exists but its read function is null, so load has to check the pointer before
  // calling it.
  clap::IStream noRead{nullptr, nullptr};
  EXPECT_FALSE(state->load(p, &noRead));
}
