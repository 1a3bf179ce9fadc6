// The footswitch: a momentary contact that shows its pressed image only while held, flipping a
// latch with each completed press (a release over it). The latch is the bypass state the signal
// path follows and belongs to whoever builds the panel (the plug-in instance), so it outlives
// any panel; the Bypass parameter only mirrors the contact (1 while held, 0 after).
//
// Threads: the latch is written on the editor's window thread and read under the plug-in's
// lock from any thread; it is one atomic flag, so every reading is a whole value.
#pragma once

#include "IControl.h"
#include "BypassLatch.h"

class IModdedContactControl : public ISwitchControl {
 public:
  IModdedContactControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                        BypassLatch& latch);

  // Flips the latch, then lets go of the contact: value 0, handed to the plug-in.
  void OnMouseUp(int x, int y, const IMouseMod& mod) override;

  // True while the effect is bypassed.
  bool Latched() const { return latch.Latched(); }
  // The latch it flips.
  BypassLatch& Latch() { return latch; }

 private:
  BypassLatch& latch;
};
