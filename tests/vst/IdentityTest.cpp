// What the host learns about the plug-in: the effect record and the identity queries.
#include <gtest/gtest.h>

#include <cstring>

#include "TestHost.h"

using testhost::Plugin;

// The checks read the raw record, so they pin the contract a host relies on before it sends any
// opcode. The entry points can only be tested for presence here; what they do is left to the tests
// that call them.
TEST(VstIdentity, EffectRecordAsTheHostReadsIt) {
  Plugin plug;
  const vst::AEffect& e = *plug.Effect();
  EXPECT_EQ(e.magic, 0x56737450);
  EXPECT_EQ(e.numPrograms, 1);
  EXPECT_EQ(e.numParams, 9);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  // Replacing in both precisions, the mono bit and the editor; never chunks (hosts keep the
  // nine values) nor synth.
  EXPECT_EQ(e.flags, 0x1019);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_EQ(e.realQualities, 0);
  EXPECT_EQ(e.offQualities, 0);
  EXPECT_EQ(e.ioRatio, 1.0f);
  EXPECT_EQ(e.uniqueID, 0x5664726E);  // "Vdrn"
  EXPECT_EQ(e.version, 10000);
  EXPECT_NE(e.object, nullptr);
  EXPECT_NE(e.dispatcher, nullptr);
  EXPECT_NE(e.setParameter, nullptr);
  EXPECT_NE(e.getParameter, nullptr);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_NE(e.processDoubleReplacing, nullptr);
  // Both slots must hold the same function, so a host that calls process runs the same code as one
  // that calls processReplacing.
  EXPECT_EQ(e.process, e.processReplacing);
  for (char c : e.future) EXPECT_EQ(c, 0);
}

// A module can be entered by two export names. Both instances are alive when their addresses are
// compared, so equal pointers would mean that the second entry call handed back the first
// instance.
TEST(VstIdentity, MainIsTheSameEntryPoint) {
  // ASSERT rather than EXPECT: without the export there is nothing for the next line to create an
  // instance from.
  ASSERT_NE(testhost::Module().Entry("main"), nullptr);
  Plugin viaMain("main");
  EXPECT_EQ(viaMain.Effect()->uniqueID, 0x5664726E);
  Plugin viaEntry;
  EXPECT_NE(viaMain.Effect(), viaEntry.Effect());
}

TEST(VstIdentity, DispatcherAnswers) {
  Plugin plug;
  struct Case {
    vst::int32 opcode;
    intptr_t answer;
  } const cases[] = {
      {vst::effGetVstVersion, 2400},
      {vst::effGetPlugCategory, 1},
      {vst::effIdentify, 0x4E764566},  // "NvEf"
      {vst::effGetTailSize, 0},
      {vst::effGetVendorVersion, 0},
      {vst::effGetProgram, 0},
      {vst::effSetBypass, 0},
      {vst::effGetParameterProperties, 0},
      {vst::effProcessEvents, 0},
      {1234, 0},
  };
  // The unlisted opcode 1234 must fall through to 0 like the calls that are declined. The opcode
  // is streamed into the message because a failure in the loop would not tell which row it was.
  for (const Case& c : cases) EXPECT_EQ(plug.Dispatch(c.opcode), c.answer) << c.opcode;
}

TEST(VstIdentity, NameStrings) {
  Plugin plug;
  struct Case {
    vst::int32 opcode;
    const char* text;
  } const cases[] = {
      {vst::effGetEffectName, "VARNO DURNEL v2.0"},
      {vst::effGetVendorString, "VARNO AUDIO"},
      {vst::effGetProductString, ""},
  };
  for (const Case& c : cases) {
    // Starts at 0 so that the 1 expected below has to come from the call itself.
    intptr_t result = 0;
    EXPECT_EQ(plug.Text(c.opcode, 0, 0, &result), c.text);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(plug.Dispatch(c.opcode, 0, 0, nullptr), 0) << "no buffer, no answer";
  }
}

TEST(VstIdentity, CanDo) {
  Plugin plug;
  struct Case {
    const char* question;
    // The unsigned literal matters on 64-bit builds: 0xbeef0000u widens to the positive
    // 3203334144, while a value that had passed through a signed 32-bit int would arrive
    // sign-extended and compare unequal.
    intptr_t answer;
  } const cases[] = {
      {"receiveVstTimeInfo", 1},
      {"sendVstEvents", 0},
      {"sendVstMidiEvent", 0},
      {"receiveVstEvents", 0},
      {"receiveVstMidiEvent", 0},
      {"hasCockosExtensions", static_cast<intptr_t>(0xbeef0000u)},
      {"hasCockosViewAsConfig", static_cast<intptr_t>(0xbeef0000u)},
      {"bypass", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    // The dispatcher takes a plain void*, hence the const_cast; the questions are string literals,
    // so the plug-in may only read them.
    EXPECT_EQ(plug.Dispatch(vst::effCanDo, 0, 0, const_cast<char*>(c.question)), c.answer)
        << c.question;
  }
  EXPECT_EQ(plug.Dispatch(vst::effCanDo, 0, 0, nullptr), 0);
}

TEST(VstIdentity, PinProperties) {
  Plugin plug;
  struct Case {
    vst::int32 opcode;
    vst::int32 index;
    intptr_t answer;
    const char* label;
    // In the two refused rows the label and the -1 are fillers: with answer 0 the loop compares
    // neither.
    vst::int32 flags;
  } const cases[] = {
      {vst::effGetInputProperties, 0, 1, "Input 1", vst::kVstPinIsActive | vst::kVstPinIsStereo},
      {vst::effGetInputProperties, 1, 1, "Input 2", vst::kVstPinIsActive},
      {vst::effGetOutputProperties, 0, 1, "Output 1", vst::kVstPinIsActive | vst::kVstPinIsStereo},
      {vst::effGetOutputProperties, 1, 1, "Output 2", vst::kVstPinIsActive},
      {vst::effGetInputProperties, 2, 0, "", -1},
      {vst::effGetOutputProperties, -1, 0, "", -1},
  };
  for (const Case& c : cases) {
    vst::VstPinProperties props;
    // Fills the struct with a known pattern before each query, so a 32-bit field the plug-in did
    // not write reads 0x55555555. It also leaves label without a terminator, so the string
    // comparison passes only if the plug-in wrote one.
    std::memset(&props, 0x55, sizeof props);
    EXPECT_EQ(plug.Dispatch(c.opcode, c.index, 0, &props), c.answer) << c.index;
    if (c.answer) {
      EXPECT_STREQ(props.label, c.label);
      // Only the first pin of each pair carries the stereo bit; the second is merely active.
      EXPECT_EQ(props.flags, c.flags);
    } else {
      EXPECT_EQ(props.flags, 0x55555555) << "an unknown pin is left alone";
    }
  }
  EXPECT_EQ(plug.Dispatch(vst::effGetInputProperties, 0, 0, nullptr), 0);
}

TEST(VstIdentity, SpeakerArrangementIsStereoBothWays) {
  Plugin plug;
  // The plug-in fills in these two pointers. The address for the input arrangement travels in the
  // value argument and the one for the output in ptr, which is why one of them needs a cast to
  // intptr_t.
  vst::VstSpeakerArrangement* in = nullptr;
  vst::VstSpeakerArrangement* out = nullptr;
  ASSERT_EQ(plug.Dispatch(vst::effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out),
            1);
  ASSERT_TRUE(in && out);
  EXPECT_EQ(in->type, vst::kSpeakerArrStereo);
  EXPECT_EQ(in->numChannels, 2);
  EXPECT_EQ(out->type, vst::kSpeakerArrStereo);
  EXPECT_EQ(out->numChannels, 2);
  // With no place for the input pointer the whole query is refused, and so is the set call below,
  // whose input arrangement is missing too.
  EXPECT_EQ(plug.Dispatch(vst::effGetSpeakerArrangement, 0, 0, &out), 0);
  EXPECT_EQ(plug.Dispatch(vst::effSetSpeakerArrangement, 0, 0, out), 0);
}

TEST(VstIdentity, EditorRectangle) {
  Plugin plug;
  // Receives a pointer to a rectangle that the plug-in provides; the test frees nothing. The size
  // has to be available before any window is opened, since hosts ask for it to size their own
  // frame.
  vst::ERect* rect = nullptr;
  ASSERT_EQ(plug.Dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 300);
  EXPECT_EQ(rect->right, 420);
  EXPECT_EQ(plug.Dispatch(vst::effEditGetRect, 0, 0, nullptr), 0);
  // Without an open window the editor calls change nothing.
  EXPECT_EQ(plug.Dispatch(vst::effEditIdle), 0);
  // The result is not checked; the call only has to return when there is no window to close.
  plug.Dispatch(vst::effEditClose);
}
