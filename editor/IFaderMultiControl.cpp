/*
 * Turns the pointer's x position straight into the fader's value: a press records where the handle
 * was taken hold of, then press and drag share one conversion that reports its result through
 * SetDirty.
 */
#include "IFaderMultiControl.h"

#include <cmath>

#include "IGraphics.h"

IFaderMultiControl::IFaderMultiControl(IEditTarget* plug, const IBitmap& bmp)
    : IControl(plug, IRECT{}, kParam, EBlend::kAlpha), handleLength(1), bitmap(bmp) {
  const int n = bitmap.N > 0 ? bitmap.N : 1;
  SetRECT(IRECT{kX, kY, kX + bitmap.W, kY + bitmap.H / n});
}

void IFaderMultiControl::OnMouseDown(int x, int, const IMouseMod& mod) {
  if (mod.R) return;  // typed value entry, which no control of this editor offers
  const int travel = mRECT.W() - handleLength;
  const int p = static_cast<int>(std::floor(GetValue() * travel));
  const int pos = x - mRECT.L;
  // With a handle one pixel long, no whole number lies strictly between p and p + 1, so the offset
  // is 0 and a press at x = 210 gives 92 / 183, about 0.503.
  grabOffset = (p < pos && pos < p + handleLength) ? pos - p : handleLength / 2;
  SetValueFromX(x);
}

void IFaderMultiControl::OnMouseDrag(int x, int, int, int, const IMouseMod&) { SetValueFromX(x); }

void IFaderMultiControl::SetValueFromX(int x) {
  const int travel = mRECT.W() - handleLength;
  if (travel <= 0) return;
  SetValue(static_cast<double>(x - grabOffset - mRECT.L) / travel);
  SetDirty();
}

void IFaderMultiControl::Draw(IGraphics& graphics) {
  graphics.DrawBitmapFrame(bitmap, mRECT, CurrentFrame(), mBlend);
}
