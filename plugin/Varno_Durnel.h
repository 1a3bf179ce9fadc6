// The VARNO DURNEL bass overdrive: the plug-in instance.
//
// One input channel in, the processed signal on both outputs. The circuit model runs at twice
// (Quality 0) or four times (Quality 1) the host rate behind the oversampler; the footswitch
// latch, not the Bypass parameter, bypasses it.
#pragma once

#include "BypassLatch.h"
#include "CircuitModel.h"
#include "IPlugVST.h"
#include "Oversampler.h"

class Varno_Durnel : public IPlugVST {
 public:
  explicit Varno_Durnel(vst::HostCallback host);
  ~Varno_Durnel() override;

  // Audio thread; the framework holds the lock for the whole block. Reads inputs[0] only and
  // writes the same samples to outputs[0] and outputs[1]; in-place buffers are fine.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
  // Any thread; takes the lock (it may already be held). Caches the value, follows the
  // footswitch latch, restarts on a Quality change, maps the controls and redesigns what moved.
  void OnParamChange(int paramIdx) override;
  // Any thread; takes the lock. Re-rates the model when the host rate changed, else nothing.
  void Reset() override;

  // Re-rates the model for mOversampling × mHostRate, selects the oversampling routine and
  // warms up. Caller holds the lock.
  void Restart();
  // 2000 model steps on a zero sample, straight into the model. Caller holds the lock.
  void WarmUp();

  // The latch the bypass state follows. Until the editor points the instance at its
  // footswitch's latch, the instance's own stand-in latch.
  BypassLatch& FootswitchLatch() { return *mFootswitch; }
  void UseFootswitchLatch(BypassLatch& latch) { mFootswitch = &latch; }

  // Read-only views of the signal path, for inspection.
  const CircuitModel& Circuit() const { return mCircuit; }
  const Oversampler& GetOversampler() const { return mOversampler; }
  double HostRate() const { return mHostRate; }
  int Oversampling() const { return mOversampling; }
  bool Bypassed() const { return mBypass; }

 private:
  static constexpr int kNumCachedValues = 7;  // parameters 0 to 6
  static constexpr int kWarmUpSteps = 2000;

  double mHostRate = 0.0;                      // Hz, the rate the model was last rated for
  double mCachedValue[kNumCachedValues] = {};  // plain values of Input … Blend, index order
  double mSample = 0.0;                        // the sample being processed
  bool mBypass = false;
  bool mQuality = false;
  int mOversampling = 2;
  CircuitModel mCircuit;
  Oversampler mOversampler;
  BypassLatch* mFootswitch = &mStandInLatch;

  BypassLatch mStandInLatch;
};
