/*
 * Maps the pointer's x to the fader's value, the same way for a press and a drag, and draws the
 * frame that value selects.
 */
#include "IFaderMultiControl.h"

#include "IGraphics.h"

IFaderMultiControl::IFaderMultiControl(IEditTarget* plug, const IBitmap& bmp)
    : IControl(plug, IRECT{}, kParam, EBlend::kAlpha), bitmap(bmp) {
  // A frame count of zero or less counts as one, which keeps the height division valid.
  const int n = bitmap.N > 0 ? bitmap.N : 1;
  SetRECT(IRECT{kX, kY, kX + bitmap.W, kY + bitmap.H / n});
}

void IFaderMultiControl::OnMouseDown(int x, int, const IMouseMod& mod) {
  if (mod.R) return;  // typed value entry, which no control of this editor offers
  SetValueFromX(x);
}

void IFaderMultiControl::OnMouseDrag(int x, int, int, int, const IMouseMod&) { SetValueFromX(x); }

void IFaderMultiControl::SetValueFromX(int x) {
  const int travel = mRECT.W() - kHandleLength;
  // A strip no wider than the handle has no travel to divide by.
  if (travel <= 0) return;
  SetValue(static_cast<double>(x - mRECT.L) / travel);
  SetDirty();
}

void IFaderMultiControl::Draw(IGraphics& graphics) {
  graphics.DrawBitmapFrame(bitmap, mRECT, CurrentFrame(), mBlend);
}
