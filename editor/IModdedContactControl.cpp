#include "IModdedContactControl.h"

IModdedContactControl::IModdedContactControl(IEditTarget* plug, int x, int y, int paramIdx,
                                             const IBitmap& bitmap, BypassLatch& footswitchLatch)
    : ISwitchControl(plug, x, y, paramIdx, bitmap), latch(footswitchLatch) {}

void IModdedContactControl::OnMouseUp(int, int, const IMouseMod&) {
  // The latch changes before the value goes out, so the update it triggers sees the new state.
  latch.Toggle();
  SetValue(0.0);
  SetDirty();
}
