// The edge between a host's sample buffers and the plug-in's double buffers, for every format
// adapter: the host's block is cut into pieces of at most Frames() frames; double buffers pass
// straight through, single-precision ones are converted into the scratch and back. A channel the
// host leaves out (nullptr) reads silence, and what the plug-in writes for it is dropped. The
// inputs and the outputs may come in different sample types (a CLAP host chooses per port).
//
// Threads: Resize on the thread that sets the block size, under the instance lock; Process on
// the audio thread under the same lock. Process allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "IPlugBase.h"

class AudioEdge {
 public:
  // The longest piece a host's announced block size gives the scratch (VST 2.4, VST 3); a
  // longer block is processed in pieces.
  static constexpr int kMaxAnnouncedFrames = 65536;

  // nIn, nOut: the plug-in's input and output channels. No scratch until Resize.
  AudioEdge(int nIn, int nOut);

  // Scratch for pieces of frames frames, clamped to [1, maxFrames]. When the allocation fails
  // the old scratch stays, and longer blocks are processed in more pieces.
  void Resize(int frames, int maxFrames);
  int Frames() const { return mFrames; }

  // Runs nFrames frames of the host's buffers through plug.ProcessDoubleReplacing. input(c) and
  // output(c) answer the host's buffer of channel c, or nullptr for one it leaves out: Sample*
  // for the outputs, float or double for the inputs (const or not). Nothing runs before Resize.
  template <typename Sample, typename Input, typename Output>
  void Process(IPlugBase& plug, std::size_t nFrames, Input input, Output output) {
    using InSample =
        std::remove_cv_t<std::remove_pointer_t<std::invoke_result_t<Input&, std::size_t>>>;
    constexpr bool kInDouble = std::is_same_v<InSample, double>;
    constexpr bool kDouble = std::is_same_v<Sample, double>;
    if (mFrames <= 0) return;
    const std::size_t nIn = mInputPtrs.size();
    const std::size_t nOut = mOutputPtrs.size();
    const auto frames = static_cast<std::size_t>(mFrames);
    for (std::size_t done = 0; done < nFrames;) {
      const std::size_t count = std::min(nFrames - done, frames);
      for (std::size_t c = 0; c < nIn; ++c) {
        const InSample* src = input(c);
        if constexpr (kInDouble) {
          if (src) {
            mInputPtrs[c] = const_cast<double*>(src) + done;
            continue;
          }
        }
        double* scratch = mScratch.data() + c * frames;
        for (std::size_t i = 0; i < count; ++i) scratch[i] = src ? src[done + i] : 0.0;
        mInputPtrs[c] = scratch;
      }
      for (std::size_t c = 0; c < nOut; ++c) {
        mOutputPtrs[c] = mScratch.data() + (nIn + c) * frames;
        if constexpr (kDouble) {
          if (Sample* dest = output(c)) mOutputPtrs[c] = dest + done;
        }
      }
      plug.ProcessDoubleReplacing(mInputPtrs.data(), mOutputPtrs.data(), static_cast<int>(count));
      if constexpr (!kDouble) {
        for (std::size_t c = 0; c < nOut; ++c) {
          Sample* dest = output(c);
          if (!dest) continue;
          const double* scratch = mOutputPtrs[c];
          for (std::size_t i = 0; i < count; ++i) dest[done + i] = static_cast<float>(scratch[i]);
        }
      }
      done += count;
    }
  }

 private:
  // Every input channel's piece, then every output channel's.
  std::vector<double> mScratch;
  int mFrames = 0;
  std::vector<double*> mInputPtrs;
  std::vector<double*> mOutputPtrs;
};
