/*
 * Implements how controls turn mouse input into parameter values and how the plug-in's values come
 * back. A handler computes a new value, stores it unlimited with SetValue and then calls SetDirty,
 * which clamps it, marks the control for redrawing and passes it to the plug-in. Values from the
 * plug-in enter through SetValueFromPlug, which bypasses SetDirty so that nothing is echoed back.
 */
#include "IControl.h"

#include <algorithm>

#include "IGraphics.h"
#include "IEditTarget.h"

IRECT IRECT::Intersect(const IRECT& o) const {
  IRECT r{std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
  // Rectangles that are apart or merely touch give the all-zero rectangle, not one with negative
  // sides.
  if (r.Empty()) return IRECT{};
  return r;
}

IRECT IRECT::Union(const IRECT& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IRECT{std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
}

IControl::IControl(IEditTarget* plug, IRECT rect, int paramIdx, EBlend blend)
    : mPlug(plug), mRECT(rect), mParamIdx(paramIdx), mBlend(blend) {}

bool IControl::EditsParam() const { return mPlug && mPlug->HasParam(mParamIdx); }

void IControl::OnMouseDown(int, int, const IMouseMod& mod) {
  // The right button would offer typed value entry, which no control of this editor has.
  (void)mod;
}

void IControl::OnMouseUp(int, int, const IMouseMod&) {}

void IControl::OnMouseDrag(int, int, int, int, const IMouseMod&) {}

void IControl::OnMouseDblClick(int, int, const IMouseMod&) {
  const double def = GetDefaultValue();
  // A negative default means the plug-in has not yet given a value to return to.
  if (!EditsParam() || def < 0.0) return;
  SetValue(def);
  SetDirty();
}

void IControl::OnMouseWheel(int, int, const IMouseMod& mod, int steps) {
  if (!EditsParam() || steps == 0) return;
  const double step = (mod.S || mod.C) ? 0.001 : 0.01;
  // May leave [0, 1]; SetDirty brings it back. Two steps from 0.995 give 1.015, which becomes 1.
  SetValue(GetValue() + step * steps);
  SetDirty();
}

void IControl::SetValueFromPlug(double value) {
  double unset = -1.0;
  // The exchange succeeds only while the default still holds its initial -1, so a later value
  // cannot replace the first. The literal must match mDefaultValue's initializer.
  if (GetDefaultValue() < 0.0) mDefaultValue.compare_exchange_strong(unset, value);
  if (GetValue() != value) {
    SetValue(value);
    Redraw();
  }
}

void IControl::SetDirty(bool pushToPlug) {
  // Clamped before it is stored again, so the drawn value and the one sent to the plug-in agree.
  const double v = std::clamp(GetValue(), 0.0, 1.0);
  SetValue(v);
  Redraw();
  if (pushToPlug && mPlug && mParamIdx >= 0) mPlug->SetParameterFromGUI(mParamIdx, v);
}

namespace {

IRECT FrameRect(int x, int y, const IBitmap& bitmap) {
  // A 40 x 400 strip of 10 stacked frames gives a 40 x 40 rectangle. A bitmap that failed to load
  // has W and H of 0, so its rectangle is empty and Contains is false everywhere.
  const int n = bitmap.N > 0 ? bitmap.N : 1;
  const int w = bitmap.mFramesAreHorizontal ? bitmap.W / n : bitmap.W;
  const int h = bitmap.mFramesAreHorizontal ? bitmap.H : bitmap.H / n;
  return IRECT{x, y, x + w, y + h};
}

}  // namespace

IBitmapControl::IBitmapControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                               EBlend blend)
    : IControl(plug, FrameRect(x, y, bitmap), paramIdx, blend), mBitmap(bitmap) {}

void IBitmapControl::Draw(IGraphics& graphics) {
  graphics.DrawBitmapFrame(mBitmap, mRECT, CurrentFrame(), mBlend);
}

ISwitchControl::ISwitchControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                               EBlend blend)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, blend) {}

void ISwitchControl::OnMouseDown(int, int, const IMouseMod&) {
  // Three frames step through 0, 0.5, 1 and back to 0; a single frame toggles between 0 and 1.
  const double step = mBitmap.N > 1 ? 1.0 / (mBitmap.N - 1) : 1.0;
  double v = GetValue() + step;
  // The margin lets a sum of rounded steps land slightly above 1 without wrapping early; SetDirty
  // then trims it to 1.
  if (v > 1.001) v = 0.0;
  SetValue(v);
  SetDirty();
}

// Replaces the base behaviour, which would restore the default.
void ISwitchControl::OnMouseDblClick(int x, int y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }

IKnobMultiControl::IKnobMultiControl(IEditTarget* plug, int x, int y, int paramIdx,
                                     const IBitmap& bitmap, EDirection direction, double gearing)
    : IBitmapControl(plug, x, y, paramIdx, bitmap), mDirection(direction), mGearing(gearing) {}

void IKnobMultiControl::OnMouseDrag(int, int, int dX, int dY, const IMouseMod& mod) {
  const double gearing = (mod.S || mod.C) ? 10.0 * mGearing : mGearing;
  const int extent = mDirection == kVertical ? mRECT.H() : mRECT.W();
  // Panel y grows downward, so dY is negated to make an upward drag increase the value.
  const int travel = mDirection == kVertical ? -dY : dX;
  // An empty rectangle would otherwise lead to a division by zero below.
  if (extent <= 0 || travel == 0) return;
  // With a 50-pixel frame and gearing 4, dragging up 20 pixels adds 20 / 200 = 0.1, or 0.01 with
  // Shift or Ctrl.
  SetValue(GetValue() + travel / (extent * gearing));
  SetDirty();
}
