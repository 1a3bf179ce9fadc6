// The footswitch: a momentary contact that shows its pressed image only while held, with a
// latch that each completed press (a release over it) flips. The latch is the bypass state the
// signal path follows; the Bypass parameter only mirrors the contact (1 while held, 0 after).
//
// Threads: the latch is written on the editor's window thread and read under the plug-in's
// lock from any thread; it is one atomic flag, so every reading is a whole value.
#pragma once

#include "IControl.h"
#include "BypassLatch.h"

class IModdedContactControl : public ISwitchControl {
 public:
  IModdedContactControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap);

  // Flips the latch, then lets go of the contact: value 0, handed to the plug-in.
  void OnMouseUp(int x, int y, const IMouseMod& mod) override;

  // True while the effect is bypassed.
  bool Latched() const { return latch.Latched(); }
  void ClearLatch() { latch.Clear(); }
  // The latch itself, for the plug-in instance to follow.
  BypassLatch& Latch() { return latch; }

 private:
  BypassLatch latch;
};
