// An instance driven in-process the way a host drives it: built with no host callback, opened
// with OnParamChange 0..8, fed blocks of one input channel. The test is the audio thread too:
// every change it makes is taken into the signal path at once, so the views show it before the
// next block, as they would after it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <iterator>
#include <numbers>
#include <utility>
#include <vector>

#include "Parameters.h"
#include "Varno_Durnel.h"

namespace testing_support {

class TestPlug : public Varno_Durnel {
 public:
  TestPlug() {
    for (int i = 0; i < kNumParams; ++i) OnParamChange(i);
  }
  void OnParamChange(int idx) override {
    Varno_Durnel::OnParamChange(idx);
    TakeHandOff();
  }
  void Reset() override {
    Varno_Durnel::Reset();
    TakeHandOff();
  }
  void OnParamsRestored() override {
    Varno_Durnel::OnParamsRestored();
    TakeHandOff();
  }
  void OnActivate() override {
    Varno_Durnel::OnActivate();
    TakeHandOff();
  }
  void OnBusInputsChanged() override {
    Varno_Durnel::OnBusInputsChanged();
    TakeHandOff();
  }
  void SetHostRate(double rate) { SetSampleRate(rate); }
  void SetPlain(int idx, double value) {
    GetParam(idx)->Set(value);
    OnParamChange(idx);
  }
  // Presses the footswitch: flips the latch, which the next parameter change picks up.
  void ClickFootswitch() {
    FootswitchLatch().Toggle();
    OnParamChange(kBypass);
  }

  // Processes in blocks of at most blockSize frames; returns output 0 and checks that output 1
  // is the same, bit for bit.
  std::vector<double> Run(const std::vector<double>& in, int blockSize) {
    std::vector<double> out0(in.size()), out1(in.size());
    std::vector<double> second(in.size(), 123.0);  // the second input is never read
    for (size_t start = 0; start < in.size(); start += blockSize) {
      const int n = static_cast<int>(std::min<size_t>(blockSize, in.size() - start));
      double* inputs[2] = {const_cast<double*>(in.data()) + start, second.data() + start};
      double* outputs[2] = {out0.data() + start, out1.data() + start};
      ProcessDoubleReplacing(inputs, outputs, n);
    }
    EXPECT_EQ(std::memcmp(out0.data(), out1.data(), in.size() * sizeof(double)), 0);
    return out0;
  }
};

inline std::unique_ptr<TestPlug> OpenedPlug() { return std::make_unique<TestPlug>(); }

// A plucked bass note with a few harmonics, about 0.5 V peak.
inline std::vector<double> BassSignal(int frames, double rate = 44100.0) {
  std::vector<double> x(frames);
  for (int n = 0; n < frames; ++n) {
    const double t = n / rate;
    const double w = 2 * std::numbers::pi * 55.0 * t;
    x[n] =
        0.5 * std::exp(-1.5 * t) * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w));
  }
  return x;
}

// The state of one stage of the signal path.
struct StageState {
  const char* name;
  std::vector<double> values;
};

// Every stage's state, in signal order: the interpolators, the eleven model stages, the
// decimators.
inline std::vector<StageState> StageStates(const Varno_Durnel& plug, int channel = 0) {
  const CircuitModel& m = plug.Circuit(channel);
  const Oversampler& os = plug.GetOversampler(channel);
  auto halfBand = [](const char* name, const HalfBandFilter& f) {
    StageState st{name, {f.out, f.prevB}};
    for (const AllpassCascade* c : {&f.branchA, &f.branchB})
      for (const AllpassStage& a : c->stages)
        st.values.insert(st.values.end(), {a.x0, a.x1, a.x2, a.y0, a.y1, a.y2});
    return st;
  };
  auto highPass = [](const char* name, const HighPassStage& h) {
    return StageState{name, {h.hist, h.in, h.out}};
  };
  auto directForm = [](const char* name, const auto& f) {
    StageState st{name, {std::begin(f.x), std::end(f.x)}};
    st.values.insert(st.values.end(), std::begin(f.y), std::end(f.y));
    return st;
  };
  auto opAmp = [](const char* name, const OpAmpStage& o) {
    return StageState{name,
                      {o.vIn, o.vPredict, o.vOut, o.vNeg, o.vLeg, o.sFeedback, o.sLeg, o.sPole}};
  };
  const ToneFilter& t = m.toneFilter;
  StageState tone{"toneFilter", {t.out}};
  for (const auto* a : {&t.z, &t.aGlide, &t.bGlide})
    tone.values.insert(tone.values.end(), std::begin(*a), std::end(*a));
  return {halfBand("upTo2x", os.upTo2x),
          halfBand("upTo4x", os.upTo4x),
          highPass("inputHighPass", m.inputHighPass),
          directForm("preFilter", m.preFilter),
          opAmp("presenceStage", m.presenceStage),
          opAmp("driveStage", m.driveStage),
          directForm("postFilterA", m.postFilterA),
          directForm("postFilterB", m.postFilterB),
          StageState{"blendNet", {m.blendNet.hist, m.blendNet.vMix, m.blendNet.vWet}},
          highPass("midHighPass", m.midHighPass),
          std::move(tone),
          highPass("outputHighPass", m.outputHighPass),
          halfBand("downFrom4x", os.downFrom4x),
          halfBand("downFrom2x", os.downFrom2x)};
}

// Every state of the model and the oversampler, to see whether anything moved. The stages come
// in the order the golden render's hash was first taken in, not in signal order.
inline std::vector<double> StateSnapshot(const Varno_Durnel& plug, int channel = 0) {
  constexpr int kOrder[] = {2, 9, 11, 3, 6, 7, 4, 5, 8, 10, 0, 1, 12, 13};
  const std::vector<StageState> stages = StageStates(plug, channel);
  std::vector<double> s;
  for (int i : kOrder) s.insert(s.end(), stages[i].values.begin(), stages[i].values.end());
  return s;
}

inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace testing_support
