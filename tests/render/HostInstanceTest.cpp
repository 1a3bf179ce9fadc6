// vsthost::Instance, the start sequence every host of the tree uses, against the logging test
// effect: each way of starting and stopping an instance makes exactly the calls of its host
// order, the double or single process call goes by the buffers' type, and a record the program
// owns is never closed by it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "VstInstance.h"
#include "VstModule.h"

namespace {

namespace fs = std::filesystem;

// The test effect, loaded once, and its call log in a file of this test's own.
class HostInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    mLog = fs::path(::testing::TempDir()) /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-calls.log");
    fs::remove(mLog);
    setenv("VD_DUMMY_LOG", mLog.c_str(), 1);
  }
  void TearDown() override { unsetenv("VD_DUMMY_LOG"); }

  static const vsthost::Module& Dummy() {
    static const vsthost::Module module(VD_DUMMY_PLUGIN);
    return module;
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::ifstream in(mLog);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }

  fs::path mLog;
};

struct SequenceCase {
  const char* name;
  std::function<void(vsthost::Instance&)> steps;  // then the instance goes
  std::vector<std::string> calls;
};

TEST_F(HostInstance, EachSequenceMakesTheCallsOfItsHostOrder) {
  using vsthost::StartOrder;
  const SequenceCase cases[] = {
      {"open first",
       [](vsthost::Instance& plug) { plug.Start(48000.0, 400); },
       {"entry", "open", "rate 48000", "block 400", "mains 1", "mains 0", "close"}},
      {"settings first",
       [](vsthost::Instance& plug) { plug.Start(44100.0, 64, StartOrder::kSettingsFirst); },
       {"entry", "rate 44100", "block 64", "open", "mains 1", "mains 0", "close"}},
      {"configured, never switched on",
       [](vsthost::Instance& plug) { plug.Configure(96000.0, 32); },
       {"entry", "open", "rate 96000", "block 32", "close"}},
      {"suspended, then closed",
       [](vsthost::Instance& plug) {
         plug.Start(48000.0, 16);
         plug.Suspend();
         plug.Suspend();  // a second one sends nothing
         plug.Resume();
         plug.Close();
         plug.Close();  // nor a second close
       },
       {"entry", "open", "rate 48000", "block 16", "mains 1", "mains 0", "mains 1", "mains 0",
        "close"}},
  };
  ASSERT_TRUE(Dummy().IsOpen()) << Dummy().Error();
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(mLog);
    {
      vsthost::Instance plug(Dummy().Entry(), &vsthost::QuietHost);
      ASSERT_NE(plug.Effect(), nullptr);
      c.steps(plug);
    }
    EXPECT_EQ(Calls(), c.calls);
  }
}

// The double call reaches processDoubleReplacing (the test effect logs it and filters), the
// float call processReplacing (which writes silence and logs nothing).
TEST_F(HostInstance, ProcessGoesByTheBuffersType) {
  vsthost::Instance plug(Dummy().Entry(), &vsthost::QuietHost);
  plug.Start(48000.0, 8);
  double in[8], left[8], right[8];
  float fin[8], fleft[8], fright[8];
  for (int i = 0; i < 8; ++i) {
    in[i] = 0.5;
    fin[i] = 0.5f;
    left[i] = right[i] = -9.0;
    fleft[i] = fright[i] = -9.0f;
  }
  double* ins[2] = {in, in};
  double* outs[2] = {left, right};
  float* fins[2] = {fin, fin};
  float* fouts[2] = {fleft, fright};
  plug.Process(ins, outs, 8);
  plug.Process(fins, fouts, 8);
  // Unity gain at the default settings, through a one-pole low-pass of coefficient 0.75.
  EXPECT_DOUBLE_EQ(left[0], 0.375);
  EXPECT_GT(left[7], 0.49);
  EXPECT_LE(left[7], 0.5);
  EXPECT_EQ(fleft[7], 0.0f);
  EXPECT_EQ(fright[0], 0.0f);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.back(), "process 8");
}

// A record made elsewhere is switched on and off but never closed through the wrapper.
TEST_F(HostInstance, ABorrowedRecordIsNeverClosed) {
  vsthost::Instance owner(Dummy().Entry(), &vsthost::QuietHost);
  {
    vsthost::Instance borrowed(owner.Effect());
    borrowed.Start(48000.0, 128);
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"entry", "open", "rate 48000", "block 128",
                                               "mains 1", "mains 0"}));
  owner.Close();
  EXPECT_EQ(Calls().back(), "close");
}

// A module without the entry point, or an entry that makes no effect, gives no record, and the
// wrapper calls nothing when it goes.
TEST_F(HostInstance, NoEntryOrNoEffectGivesNoRecord) {
  const struct {
    const char* path;
    std::vector<std::string> calls;
  } cases[] = {{VD_NO_ENTRY_PLUGIN, {}}, {VD_NULL_ENTRY_PLUGIN, {"entry"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fs::remove(mLog);
    const vsthost::Module module(c.path);
    ASSERT_TRUE(module.IsOpen()) << module.Error();
    {
      vsthost::Instance plug(module.Entry(), &vsthost::QuietHost);
      EXPECT_EQ(plug.Effect(), nullptr);
    }
    EXPECT_EQ(Calls(), c.calls);
  }
}

}  // namespace
