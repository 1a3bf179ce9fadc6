// The audio edge every format adapter shares: host blocks in pieces of the scratch's size, float
// converted both ways, double passed straight through, a channel the host leaves out silent in
// and dropped out; inputs and outputs in the same sample type or each in its own.
#include <gtest/gtest.h>

#include <vector>

#include "AudioEdge.h"
#include "IPlugBase.h"

namespace {

// Output 0 is twice input 0, output 1 is input 1 less a quarter; records each piece.
class Recorder final : public IPlugBase {
 public:
  Recorder() : IPlugBase(0, "2-2", 1, "", "", "", 0, 0, 0, 0, false, false, false) {}
  void ProcessDoubleReplacing(double** in, double** out, int n) override {
    pieces.push_back(n);
    firstInput.push_back(in[0]);
    for (int i = 0; i < n; ++i) {
      out[0][i] = 2.0 * in[0][i];
      out[1][i] = in[1][i] - 0.25;
    }
  }
  std::vector<int> pieces;
  std::vector<const double*> firstInput;
};

// In: the inputs' sample type, Sample the outputs'.
template <typename Sample, typename In = Sample>
void ExpectEdge() {
  SCOPED_TRACE(testing::Message() << "in " << sizeof(In) << ", out " << sizeof(Sample));
  Recorder plug;
  AudioEdge edge(2, 2);
  // 0.1 is no float: the float path rounds it on the way in, the double path keeps it.
  std::vector<In> in0(10, In(0.1));
  std::vector<Sample> out0(10, Sample(7)), out1(10, Sample(7));
  for (int i = 0; i < 10; ++i) in0[i] += In(i);
  auto input = [&](std::size_t c) -> const In* { return c == 0 ? in0.data() : nullptr; };
  auto output = [&](std::size_t c) -> Sample* { return c == 0 ? out0.data() : nullptr; };

  edge.Process<Sample>(plug, 10, input, output);  // no scratch yet: nothing runs
  EXPECT_TRUE(plug.pieces.empty());
  EXPECT_EQ(out0[0], Sample(7));

  edge.Resize(4, 4);
  edge.Process<Sample>(plug, 10, input, output);
  EXPECT_EQ(plug.pieces, (std::vector<int>{4, 4, 2}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(out0[i], static_cast<Sample>(2.0 * static_cast<double>(in0[i]))) << i;
    EXPECT_EQ(out1[i], Sample(7)) << i;  // a dropped output is never written
  }
  // The missing second input read silence: its output was -0.25 before it was dropped, which
  // the two-output run below shows.
  auto both = [&](std::size_t c) -> Sample* { return c == 0 ? out0.data() : out1.data(); };
  edge.Process<Sample>(plug, 3, input, both);
  EXPECT_EQ(out1[0], Sample(-0.25));
  EXPECT_EQ(out1[2], Sample(-0.25));
  // Double buffers reach the plug-in as the host's own memory, float ones as the scratch.
  const bool direct = plug.firstInput[1] == static_cast<const void*>(in0.data() + 4);
  EXPECT_EQ(direct, (std::is_same_v<In, double>));
}

TEST(AudioEdge, PiecesConversionAndMissingChannelsAtBothPrecisions) {
  ExpectEdge<float>();
  ExpectEdge<double>();
}

// A CLAP host may give the inputs in one sample size and the outputs in the other.
TEST(AudioEdge, InputsAndOutputsInSampleTypesOfTheirOwn) {
  ExpectEdge<float, double>();
  ExpectEdge<double, float>();
}

TEST(AudioEdge, ResizeClampsToTheLimit) {
  AudioEdge edge(1, 1);
  edge.Resize(0, 8);
  EXPECT_EQ(edge.Frames(), 1);
  edge.Resize(100, 8);
  EXPECT_EQ(edge.Frames(), 8);
}

}  // namespace
