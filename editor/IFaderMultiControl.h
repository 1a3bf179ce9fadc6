// The input fader: a horizontal strip of 101 frames (184 x 8 each) at the foot of the panel,
// bound to the Input parameter. The value follows the pointer's x position directly:
// x = 118 gives 0, x = 301 gives 1. The handle is one pixel wide, so there is nothing to take
// hold of: a press anywhere moves the fader to the pointer, and a drag goes on from there.
#pragma once

#include "IControl.h"
#include "ParamIndices.h"

class IFaderMultiControl : public IControl {
 public:
  static constexpr int kX = 118;
  static constexpr int kY = 280;
  static constexpr int kParam = kInput;

  IFaderMultiControl(IEditTarget* plug, const IBitmap& bitmap);

  void OnMouseDown(int x, int y, const IMouseMod& mod) override;
  void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod) override;
  void Draw(IGraphics& graphics) override;

  // The frame the current value shows: floor(0.5 + value * (N - 1)).
  int CurrentFrame() const { return FrameForValue(GetValue(), bitmap.N); }

 private:
  void SetValueFromX(int x);

  static constexpr int kHandleLength = 1;  // pixels of the strip that count as the handle
  IBitmap bitmap;
};
