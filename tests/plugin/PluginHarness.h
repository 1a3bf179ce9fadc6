// An instance driven in-process the way a host drives it: built with no host callback, opened
// with OnParamChange 0..8, fed blocks of one input channel.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "Parameters.h"
#include "Varno_Durnel.h"

namespace testing_support {

class TestPlug : public Varno_Durnel {
 public:
  TestPlug() : Varno_Durnel(nullptr) {
    for (int i = 0; i < kNumParams; ++i) OnParamChange(i);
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

// Every state of the model and the oversampler, to see whether anything moved.
inline std::vector<double> StateSnapshot(const Varno_Durnel& plug) {
  const CircuitModel& m = plug.Circuit();
  std::vector<double> s;
  for (const HighPassStage* h : {&m.inputHighPass, &m.midHighPass, &m.outputHighPass})
    s.insert(s.end(), {h->hist, h->in, h->out});
  s.insert(s.end(), std::begin(m.preFilter.x), std::end(m.preFilter.x));
  s.insert(s.end(), std::begin(m.preFilter.y), std::end(m.preFilter.y));
  for (const DirectFormFilter<3>* f : {&m.postFilterA, &m.postFilterB}) {
    s.insert(s.end(), std::begin(f->x), std::end(f->x));
    s.insert(s.end(), std::begin(f->y), std::end(f->y));
  }
  for (const OpAmpStage* o : {&m.presenceStage, &m.driveStage})
    s.insert(s.end(),
             {o->vIn, o->vPredict, o->vOut, o->vNeg, o->vLeg, o->sFeedback, o->sLeg, o->sPole});
  s.insert(s.end(), {m.blendNet.hist, m.blendNet.vMix, m.blendNet.vWet, m.toneFilter.out});
  s.insert(s.end(), std::begin(m.toneFilter.z), std::end(m.toneFilter.z));
  s.insert(s.end(), std::begin(m.toneFilter.aGlide), std::end(m.toneFilter.aGlide));
  s.insert(s.end(), std::begin(m.toneFilter.bGlide), std::end(m.toneFilter.bGlide));
  const Oversampler& os = plug.GetOversampler();
  for (const HalfBandFilter* f : {&os.upTo2x, &os.upTo4x, &os.downFrom4x, &os.downFrom2x}) {
    s.insert(s.end(), {f->out, f->prevB});
    for (const AllpassCascade* c : {&f->branchA, &f->branchB})
      for (const AllpassStage& st : c->stages)
        s.insert(s.end(), {st.x0, st.x1, st.x2, st.y0, st.y1, st.y2});
  }
  return s;
}

inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace testing_support
