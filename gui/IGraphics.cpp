#include "IGraphics.h"

#include "IEditTarget.h"

IGraphics::IGraphics(IEditTarget* plug, int width, int height, int fps)
    : mPlug(plug),
      mWidth(width > 0 ? width : 0),
      mHeight(height > 0 ? height : 0),
      mFPS(fps),
      mFramebuffer(mWidth, mHeight) {
  for (std::size_t i = 3; i < mFramebuffer.pixels.size(); i += 4) mFramebuffer.pixels[i] = 255;
}

IGraphics::~IGraphics() = default;

bool IGraphics::OpenWindow(void* parentWindow, void* hostDisplay) {
  (void)parentWindow;
  (void)hostDisplay;
  return false;
}

void IGraphics::CloseWindow() { EndEdit(); }

bool IGraphics::WindowIsOpen() const { return false; }

void IGraphics::Idle() {}

void IGraphics::SetParameterFromPlug(int paramIdx, double normalizedValue) {
  for (const auto& control : mControls) {
    if (control->ParamIdx() == paramIdx) control->SetValueFromPlug(normalizedValue);
  }
}

IBitmap IGraphics::LoadIBitmap(int id, const char* name, int nFrames) {
  return LoadBitmapResource(mResources, id, name, nFrames);
}

void IGraphics::AttachBackground(const IBitmap& bitmap) {
  mControls.insert(mControls.begin(),
                   std::make_unique<IBitmapControl>(mPlug, 0, 0, -1, bitmap, EBlend::kOpaque));
}

int IGraphics::AttachControl(IControl* control) {
  mControls.emplace_back(control);
  return NControls() - 1;
}

IControl* IGraphics::GetControl(int idx) const {
  return idx >= 0 && idx < NControls() ? mControls[static_cast<std::size_t>(idx)].get() : nullptr;
}

int IGraphics::ControlAt(int x, int y) const {
  for (int i = NControls() - 1; i >= 0; --i) {
    if (mControls[static_cast<std::size_t>(i)]->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::OnMouseDown(int x, int y, const IMouseMod& mod) {
  const int c = ControlAt(x, y);
  if (c < 0) return;
  IControl* control = GetControl(c);
  mMouseCapture = c;
  mMouseX = x;
  mMouseY = y;
  // A press while an edit is still open (a release the window never delivered, or a
  // double-click taken as a press) closes that edit first.
  EndEdit();
  control->OnMouseDown(x, y, mod);
  if (mPlug && mPlug->HasParam(control->ParamIdx())) {
    mEditParam.store(control->ParamIdx());
    mPlug->BeginInformHostOfParamChange(control->ParamIdx());
  }
}

void IGraphics::EndEdit() {
  const int idx = mEditParam.exchange(-1);
  if (mPlug && idx >= 0) mPlug->EndInformHostOfParamChange(idx);
}

void IGraphics::OnMouseUp(int x, int y, const IMouseMod& mod) {
  mMouseCapture = -1;
  if (IControl* control = GetControl(ControlAt(x, y))) control->OnMouseUp(x, y, mod);
  // The edit that the press began ends here, wherever the pointer is now.
  EndEdit();
}

void IGraphics::OnMouseDrag(int x, int y, const IMouseMod& mod) {
  IControl* control = GetControl(mMouseCapture);
  if (!control) return;
  const int dX = x - mMouseX;
  const int dY = y - mMouseY;
  if (dX == 0 && dY == 0) return;
  mMouseX = x;
  mMouseY = y;
  control->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(int x, int y, const IMouseMod& mod) {
  const int c = ControlAt(x, y);
  if (c < 0) return;
  IControl* control = GetControl(c);
  if (control->MouseDblAsSingleClick()) {
    OnMouseDown(x, y, mod);
  } else if (!control->DblClickIgnored()) {
    control->OnMouseDblClick(x, y, mod);
  }
}

void IGraphics::OnMouseWheel(int x, int y, const IMouseMod& mod, int delta) {
  const int steps = delta / 120;
  IControl* control = GetControl(ControlAt(x, y));
  if (control && steps != 0) control->OnMouseWheel(x, y, mod, steps);
}

bool IGraphics::TakeDirtyArea(IRECT* area) {
  IRECT dirty;
  for (const auto& control : mControls) {
    if (control->TakeDirty()) dirty = dirty.Union(control->GetRECT());
  }
  dirty = dirty.Intersect(IRECT{0, 0, mWidth, mHeight});
  if (area) *area = dirty;
  return !dirty.Empty();
}

void IGraphics::Draw(const IRECT& area) {
  mDrawArea = area.Intersect(IRECT{0, 0, mWidth, mHeight});
  if (mDrawArea.Empty()) return;
  for (const auto& control : mControls) {
    if (control->GetRECT().Intersects(mDrawArea)) control->Draw(*this);
  }
}

void IGraphics::DrawBitmapFrame(const IBitmap& bitmap, const IRECT& dest, int frame, EBlend blend) {
  const RGBAImage* src = bitmap.mData;
  if (!src) return;
  const int offset = FrameOffset(bitmap, frame);
  const int srcX0 = bitmap.mFramesAreHorizontal ? offset : 0;
  const int srcY0 = bitmap.mFramesAreHorizontal ? 0 : offset;
  // The destination is cut to the area being drawn and to what the source image holds.
  IRECT r = dest.Intersect(mDrawArea);
  r = r.Intersect(IRECT{dest.L - srcX0, dest.T - srcY0, dest.L - srcX0 + src->width,
                        dest.T - srcY0 + src->height});
  if (r.Empty()) return;
  for (int y = r.T; y < r.B; ++y) {
    const std::uint8_t* s = src->Pixel(srcX0 + (r.L - dest.L), srcY0 + (y - dest.T));
    std::uint8_t* d = mFramebuffer.Pixel(r.L, y);
    for (int x = r.L; x < r.R; ++x, s += 4, d += 4) {
      if (blend == EBlend::kOpaque) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      } else {
        // Straight alpha over the opaque panel, rounded to nearest.
        const unsigned a = s[3];
        const unsigned ia = 255u - a;
        for (int ch = 0; ch < 3; ++ch) {
          d[ch] = static_cast<std::uint8_t>((s[ch] * a + d[ch] * ia + 127u) / 255u);
        }
      }
      d[3] = 255;
    }
  }
}
