// The VST 2.4 host: varno-durnel.so loaded through vsthost as hosts load it (VSTPluginMain),
// the instance opened, configured and switched on, float process calls on the audio thread,
// and the main thread's dispatcher and setParameter calls while it plays.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "RtHost.h"
#include "RtWindow.h"
#include "VstChunks.h"
#include "VstInstance.h"
#include "VstModule.h"

#ifndef VD_PLUGIN_PATH
#error "VD_PLUGIN_PATH must name the built varno-durnel.so"
#endif

namespace rt {

namespace {

class Vst2Host final : public Host {
 public:
  explicit Vst2Host(const Config& config)
      : Host(config), mModule(VD_PLUGIN_PATH), mInstance(mModule.Entry(), vsthost::QuietHost) {
    if (!mModule.IsOpen())
      throw std::runtime_error("cannot load " VD_PLUGIN_PATH ": " + mModule.Error());
    mEffect = mInstance.Effect();
    if (!mEffect || mEffect->magic != vst::kEffectMagic) {
      mInstance.Abandon();
      throw std::runtime_error("VSTPluginMain gave no effect");
    }
    mInstance.Configure(mRate, config.frames);
    // The two settings as program blocks, saved the way a host saves a program.
    for (int which = 0; which < 2; ++which) {
      for (int p = 0; p < kNumParams; ++p) {
        if (SetBySettings(p))
          mEffect->setParameter(mEffect, p, static_cast<float>(Normalized(p, Settings(which)[p])));
      }
      mStates[which] = vsthost::GetChunk(mEffect, vsthost::kProgram);
      if (mStates[which].empty()) throw std::runtime_error("effGetChunk gave no program block");
    }
    vsthost::SetChunk(mEffect, vsthost::kProgram, mStates[0]);
    mInstance.Resume();
  }

  ~Vst2Host() override { CloseEditor(); }

  void Process(const float* in0, const float* in1, int frames) override {
    (void)in1;  // a mono track into both inputs, as hosts feed it
    float* ins[2] = {const_cast<float*>(in0), const_cast<float*>(in0)};
    float* outs[2] = {mOut0.data(), mOut1.data()};
    mInstance.Process(ins, outs, frames);
  }

  void Change(Action action, int tick) override {
    switch (action) {
      case Action::kQualityHost:
        mEffect->setParameter(mEffect, kQuality, static_cast<float>(QualityAt(tick)));
        break;
      case Action::kState:
        vsthost::SetChunk(mEffect, vsthost::kProgram, mStates[SettingsAt(tick)]);
        break;
      case Action::kProgram:
        // The plug-in's one program, as a host's program list selects it.
        mInstance.Dispatch(vst::effSetProgram, 0, 0);
        break;
      case Action::kRate:
        mRate = RateAt(tick);
        mInstance.Suspend();
        mInstance.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(mRate));
        mInstance.Resume();
        break;
      case Action::kActivate:
        mInstance.Suspend();
        mInstance.Resume();
        break;
      case Action::kVst2Idle:
      case Action::kVst2IdleFast:
        mInstance.Dispatch(vst::effEditIdle);
        break;
      default:
        break;
    }
  }

 private:
  // effEditGetRect, then effEditOpen into the host's window sized to it.
  void OpenEditor() override {
    vst::ERect* rect = nullptr;
    mInstance.Dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect) mConfig.parent->Resize(rect->right - rect->left, rect->bottom - rect->top);
    const auto window = static_cast<std::uintptr_t>(mConfig.parent->Id());
    if (!mInstance.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window)))
      throw std::runtime_error("effEditOpen refused");
    mEditorOpen = true;
  }
  void CloseEditor() override {
    if (mEditorOpen) mInstance.Dispatch(vst::effEditClose);
    mEditorOpen = false;
  }

  vsthost::Module mModule;
  vsthost::Instance mInstance;
  vst::AEffect* mEffect = nullptr;
  std::array<std::vector<std::uint8_t>, 2> mStates;
  bool mEditorOpen = false;
};

}  // namespace

std::unique_ptr<Host> MakeVst2Host(const Config& config) {
  return std::make_unique<Vst2Host>(config);
}

}  // namespace rt
