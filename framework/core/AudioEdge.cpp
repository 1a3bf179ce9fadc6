/*
 * Sizes the channel pointer tables once and the shared scratch on demand.
 */
#include "AudioEdge.h"

#include <new>

AudioEdge::AudioEdge(int nIn, int nOut)
    : mInputPtrs(static_cast<std::size_t>(std::max(nIn, 0)), nullptr),
      mOutputPtrs(static_cast<std::size_t>(std::max(nOut, 0)), nullptr) {}

void AudioEdge::Resize(int frames, int maxFrames) {
  frames = std::clamp(frames, 1, std::max(maxFrames, 1));
  if (frames == mFrames) return;
  try {
    // Two inputs and two outputs at 512 frames take 2048 doubles; mFrames changes only after this
    // succeeds.
    mScratch.assign(static_cast<std::size_t>(frames) * (mInputPtrs.size() + mOutputPtrs.size()),
                    0.0);
    mFrames = frames;
  } catch (const std::bad_alloc&) {
    // Keep what was there.
  }
}
