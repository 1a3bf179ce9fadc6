// Which parameters the instance hands to OnParamChange for each host call, and how often a whole
// set of values restarts it (in-process, so the hooks themselves can be watched).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "IPlugVST.h"
#include "TestHost.h"
#include "Varno_Durnel.h"

namespace {

class Watched final : public Varno_Durnel {
 public:
  Watched() = default;
  void OnParamChange(int paramIdx) override {
    Varno_Durnel::OnParamChange(paramIdx);
    calls.push_back(paramIdx);
  }
  void OnParamsRestored() override {
    Varno_Durnel::OnParamsRestored();
    ++restores;
  }
  void Dispatch(vst::int32 opcode, vst::int32 index, intptr_t value = 0, void* ptr = nullptr) {
    effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
  }
  void SetChunk(testhost::ChunkKind kind, const std::vector<std::uint8_t>& block) {
    vsthost::SetChunk(effect, kind, block);
  }
  vst::AEffect* effect = nullptr;  // the record of the VST 2.4 adapter holding the instance
  std::vector<int> calls;
  int restores = 0;  // whole sets applied, each asking for one restart
};

// The expected log when the whole list is read: 0 to 8 in order, repeated without a gap, so
// AllNine(2) has 18 entries.
std::vector<int> AllNine(int times = 1) {
  std::vector<int> v;
  for (int t = 0; t < times; ++t) {
    for (int i = 0; i < 9; ++i) v.push_back(i);
  }
  return v;
}

}  // namespace

TEST(VstParamChange, EveryValueListReadReachesAllNineOnce) {
  constexpr std::array<double, 9> kTone = {1.5, 7.25, 2.0, 6.5, 3.0, 8.0, 4.0, 1.0, 1.0};
  const auto program = testhost::ProgramBlock(kTone);
  const auto bank = testhost::BankBlock("Tone", true, kTone);
  const auto chunk = [](testhost::ChunkKind kind, std::vector<std::uint8_t> block) {
    return [=](Watched& p) { p.SetChunk(kind, block); };
  };
  const auto text = [](vst::int32 idx, const char* t) {
    return [=](Watched& p) { p.Dispatch(vst::effString2Parameter, idx, 0, const_cast<char*>(t)); };
  };
  struct Case {
    const char* what;
    std::function<void(Watched&)> call;
    std::vector<int> expected;
    int restores;
  } const cases[] = {
      {"open", [](Watched& p) { p.Dispatch(vst::effOpen, 0); }, AllNine(), 0},
      {"select program 0", [](Watched& p) { p.Dispatch(vst::effSetProgram, 0, 0); }, AllNine(), 1},
      {"select program 3", [](Watched& p) { p.Dispatch(vst::effSetProgram, 0, 3); }, {}, 0},
      {"program block", chunk(testhost::kProgram, program), AllNine(), 1},
      {"program block cut", chunk(testhost::kProgram, testhost::Cut(program, 30)), AllNine(), 1},
      {"magic without version", chunk(testhost::kProgram, testhost::Cut(program, 5)), AllNine(), 1},
      {"empty block", chunk(testhost::kProgram, {}), AllNine(), 1},
      // The record goes into the slot, and the slot's selection applies it: once.
      {"bank", chunk(testhost::kBank, bank), AllNine(), 1},
      {"bank cut in its values", chunk(testhost::kBank, testhost::Cut(bank, 40)), AllNine(), 1},
      {"bank cut in its name", chunk(testhost::kBank, testhost::Cut(bank, 14)), AllNine(), 1},
      // The slot comes back uninitialised and is named from the live values: nothing is read.
      {"bank with flag 0",
       chunk(testhost::kBank, testhost::BankBlock("Tone", false, kTone)),
       {},
       0},
      {"setParameter", [](Watched& p) { p.effect->setParameter(p.effect, 3, 0.2f); }, {3}, 0},
      {"text entry", text(1, "7"), {1}, 0},
      {"refused text", text(7, "On"), {}, 0},
  };
  for (const Case& c : cases) {
    auto owned = std::make_unique<Watched>();
    Watched& plug = *owned;
    IPlugVST adapter(nullptr, std::move(owned));
    plug.effect = adapter.GetAEffect();
    plug.calls.clear();
    plug.restores = 0;
    c.call(plug);
    EXPECT_EQ(plug.calls, c.expected) << c.what;
    EXPECT_EQ(plug.restores, c.restores) << c.what;
  }
}
