// What the instance tells its host when the editor edits a parameter (in-process: the editor's
// calls are not reachable through the effect record).
#include <gtest/gtest.h>

#include <vector>

#include "IPlugVST.h"
#include "Varno_Durnel.h"

namespace {

struct Call {
  vst::int32 opcode;
  vst::int32 index;
  float opt;
  bool operator==(const Call&) const = default;
};

std::vector<Call>* gCalls = nullptr;

intptr_t VST_CALL Record(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, intptr_t value,
                         void* ptr, float opt) {
  (void)value;
  (void)ptr;
  if (effect && gCalls) gCalls->push_back({opcode, index, opt});
  return 0;
}

}  // namespace

TEST(VstHostCallbacks, EditorEditsReachTheHost) {
  std::vector<Call> calls;
  gCalls = &calls;
  {
    IPlugVST adapter(&Record, std::make_unique<Varno_Durnel>());
    IPlugBase& plug = adapter.Plug();
    calls.clear();
    plug.BeginInformHostOfParamChange(2);
    plug.SetParameterFromGUI(2, 0.25);
    plug.EndInformHostOfParamChange(2);
    // The lamp's tag is no parameter: nothing reaches the host.
    plug.BeginInformHostOfParamChange(11);
    plug.SetParameterFromGUI(11, 1.0);
    plug.EndInformHostOfParamChange(11);
    const std::vector<Call> expected = {
        {vst::audioMasterBeginEdit, 2, 0.0f},
        {vst::audioMasterAutomate, 2, 0.25f},
        {vst::audioMasterEndEdit, 2, 0.0f},
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(adapter.GetAEffect()->getParameter(adapter.GetAEffect(), 2), 0.25f);
  }
  gCalls = nullptr;
}
