/*
 * Keeps a panel of controls drawn in an offscreen framebuffer and turns mouse events into control
 * calls, host edit notices and a value readout. Two coordinate systems run through it: layout and
 * mouse positions are in panel pixels, while the framebuffer, mDrawArea and Blit use window
 * pixels, with ToWindow as the bridge. Changes only mark things dirty; TakeDirtyArea collects and
 * clears those marks, so its caller must pass the area on to Draw or the change stays unpainted.
 * Draw sets mDrawArea, which clips what the controls, the readout and the menu blit.
 */
#include "IGraphics.h"

#include <algorithm>
#include <cctype>

#include "IEditTarget.h"

namespace {

// Scaled pixel: floor(pixel * percent / 100) and the same rounded up.
int ScaleDown(int pixel, int percent) {
  // The product is taken in 64 bits so that it cannot overflow. Division alone would round
  // negatives up, hence the second branch: at 150 per cent, 3 gives 4 and -3 gives -5.
  const long long v = static_cast<long long>(pixel) * percent;
  return static_cast<int>(v >= 0 ? v / 100 : -((-v + 99) / 100));
}
int ScaleUp(int pixel, int percent) {
  // The mirror case: at 150 per cent, 3 gives 5 and -3 gives -4.
  const long long v = static_cast<long long>(pixel) * percent;
  return static_cast<int>(v >= 0 ? (v + 99) / 100 : -(-v / 100));
}

// The ink columns of glyph cell k (window pixels inside the cell), or an empty span.
void GlyphInk(const RGBAImage& strip, int cellW, int k, int* first, int* last) {
  *first = cellW;
  *last = -1;
  // A cell without ink leaves first at cellW and last at -1; DrawReadout reads last < first as a
  // blank glyph.
  for (int x = 0; x < cellW; ++x) {
    for (int y = 0; y < strip.height; ++y) {
      if (strip.Pixel(k * cellW + x, y)[3] != 0) {
        *first = std::min(*first, x);
        *last = std::max(*last, x);
        break;
      }
    }
  }
}

}  // namespace

IGraphics::IGraphics(IEditTarget* plug, int width, int height, int fps)
    : mPlug(plug),
      mWidth(width > 0 ? width : 0),
      mHeight(height > 0 ? height : 0),
      mFPS(fps),
      mFramebuffer(mWidth, mHeight) {
  // Index 3 and every fourth byte after it are alpha. Blit writes 255 there too, so the
  // framebuffer stays opaque.
  for (std::size_t i = 3; i < mFramebuffer.pixels.size(); i += 4) mFramebuffer.pixels[i] = 255;
}

IGraphics::~IGraphics() = default;

int IGraphics::WindowWidth() const { return ToWindow(mWidth); }

int IGraphics::WindowHeight() const { return ToWindow(mHeight); }

int IGraphics::ToPanel(int windowPixel) const {
  const int p = Scale();
  const long long v = static_cast<long long>(windowPixel) * 100;
  // At 150 per cent window pixel 7 gives 4, and -1 gives -1 rather than 0, so a pointer just left
  // of the window does not land on panel column 0.
  return static_cast<int>(v >= 0 ? v / p : -((-v + p - 1) / p));
}

int IGraphics::ToWindow(int panelPixel) const { return ScaleDown(panelPixel, Scale()); }

IRECT IGraphics::ToWindow(const IRECT& r) const {
  const int p = Scale();
  // The edges round outwards: at 150 per cent a span from 1 to 3 becomes 1 to 5, so no partly
  // covered window pixel is left out of a redraw.
  return IRECT{ScaleDown(r.L, p), ScaleDown(r.T, p), ScaleUp(r.R, p), ScaleUp(r.B, p)};
}

void IGraphics::SetHostScale(double factor) {
  // Zero stands for "no wish". Factors that are negative, 100 or more, or not a number fail the
  // comparison and end up as zero as well.
  mHostScale.store(factor > 0.0 && factor < 100.0 ? factor : 0.0);
}

int IGraphics::SettleScale() {
  int percent = mPlug ? mPlug->ChosenEditorScale() : 0;
  if (percent <= 0 && mHostScale.load() > 0.0) percent = NearestEditorScale(100.0 * mHostScale);
  if (percent <= 0) percent = DesktopScale();
  // SetScale is virtual, so with a platform window open this also resizes that window. The result
  // is read back through Scale() because SetScale may settle on a different, offered percentage.
  SetScale(percent > 0 ? percent : 100);
  return Scale();
}

bool IGraphics::SetScale(int percent) {
  percent = NearestEditorScale(percent);
  if (percent == Scale()) return false;
  // The new scale must be stored first: WindowWidth(), WindowHeight() and the drawing below all
  // read it.
  mScale.store(percent);
  mFramebuffer = RGBAImage(WindowWidth(), WindowHeight());
  for (std::size_t i = 3; i < mFramebuffer.pixels.size(); i += 4) mFramebuffer.pixels[i] = 255;
  // DrawAll paints everything, so the pending marks are dropped instead of causing a second
  // repaint.
  TakeDirtyArea(nullptr);
  DrawAll();
  return true;
}

void IGraphics::SetReadout(const IRECT& plateRect, const IBitmap& plate, const IBitmap& glyphs,
                           const char* glyphOrder) {
  mReadoutRect = plateRect;
  mReadoutPlate = plate;
  mGlyphs = glyphs;
  // With an empty order DrawReadout paints the plate but no letters.
  mGlyphOrder = glyphOrder ? glyphOrder : "";
}

std::string IGraphics::ReadoutText() const {
  std::lock_guard<std::mutex> lock(mReadoutMutex);
  return mReadoutText;
}

void IGraphics::ShowReadout(const IControl& control, bool hold) {
  const int paramIdx = control.ParamIdx();
  if (mReadoutRect.Empty() || !control.ShowsReadout() || !mPlug || !mPlug->HasParam(paramIdx)) {
    return;
  }
  std::string text = mPlug->ParamReadout(paramIdx);
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  {
    std::lock_guard<std::mutex> lock(mReadoutMutex);
    // An unchanged text causes no repaint, for instance when a drag does not alter the displayed
    // value.
    if (text != mReadoutText) mReadoutDirty = true;
    mReadoutText = std::move(text);
  }
  // A call without hold also cancels a hide that is still pending, so pressing a control within
  // 600 ms of the last release keeps the readout up.
  mReadoutHeld = hold;
  if (hold) mReadoutUntil = std::chrono::steady_clock::now() + kReadoutHold;
}

void IGraphics::Tick(std::chrono::steady_clock::time_point now) {
  if (!mReadoutHeld || now < mReadoutUntil) return;
  mReadoutHeld = false;
  std::lock_guard<std::mutex> lock(mReadoutMutex);
  if (!mReadoutText.empty()) mReadoutDirty = true;
  mReadoutText.clear();
}

void IGraphics::SetScaleMenu(const IBitmap& menu) { mMenu = menu; }

bool IGraphics::MenuPress(int x, int y, const IMouseMod& mod) {
  if (mMenuOpen) {
    // Closed before SetScale runs, because SetScale redraws the whole panel and would otherwise
    // paint the menu into the new framebuffer.
    mMenuOpen = false;
    mMenuDirty = true;
    mSwallowRelease = true;
    const int rowH = mMenuRect.H() / kNumEditorScales;
    if (mMenuRect.Contains(x, y) && rowH > 0) {
      // The clamp catches pixels left over by the division: with three rows in a 62-pixel menu a
      // row is 20 high, and offset 61 would give row 3 instead of 2.
      const int percent = kEditorScales[std::min((y - mMenuRect.T) / rowH, kNumEditorScales - 1)];
      if (mPlug) mPlug->SetChosenEditorScale(percent);
      if (SetScale(percent) && mScaleListener) mScaleListener(WindowWidth(), WindowHeight());
    }
    return true;
  }
  // Position 0 is where AttachBackground puts the background, so a right press on any other
  // control, or on none, goes on as an ordinary press.
  if (!mod.R || !mMenu.mData || ControlAt(x, y) != 0) return false;
  const int w = mMenu.W;
  const int h = mMenu.N > 0 ? mMenu.H / mMenu.N : mMenu.H;
  // Keeps the menu inside the panel: on a 400-pixel panel a 60-pixel menu opened at 380 moves to
  // 340. The inner max keeps the upper bound from falling below 0, which clamp does not allow,
  // when the menu is larger than the panel.
  const int left = std::clamp(x, 0, std::max(0, mWidth - w));
  const int top = std::clamp(y, 0, std::max(0, mHeight - h));
  mMenuRect = IRECT{left, top, left + w, top + h};
  mMenuOpen = true;
  mMenuDirty = true;
  mSwallowRelease = true;
  return true;
}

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
  IBitmap bitmap = LoadBitmapResource(mResources, id, name, nFrames);
  // The same art at the larger scales, under ID + 50 and ID + 100; the record keeps the
  // 100 % size, so a larger image only counts when it is exactly that size scaled.
  for (int k = 1; k < kNumEditorScales; ++k) {
    const int percent = kEditorScales[k];
    const IBitmap larger = LoadBitmapResource(mResources, id + percent - 100, name, nFrames);
    // The size test uses the same rounding as ToWindow: art 33 pixels wide must be 49 wide at 150
    // per cent.
    if (larger.mData && bitmap.mData && larger.W == ScaleDown(bitmap.W, percent) &&
        larger.H == ScaleDown(bitmap.H, percent)) {
      bitmap.mLarger[k - 1] = larger.mData;
    }
  }
  return bitmap;
}

void IGraphics::AttachBackground(const IBitmap& bitmap) {
  // Inserting at the front makes the background draw first and be hit last. It also moves controls
  // attached earlier up by one, so positions that AttachControl returned before this call no
  // longer fit.
  mControls.insert(mControls.begin(),
                   std::make_unique<IBitmapControl>(mPlug, 0, 0, -1, bitmap, EBlend::kOpaque));
}

int IGraphics::AttachControl(IControl* control) {
  mControls.emplace_back(control);
  return NControls() - 1;
}

IControl* IGraphics::GetControl(int idx) const {
  // Callers rely on nullptr for -1, the value for "no control" and "no capture".
  return idx >= 0 && idx < NControls() ? mControls[static_cast<std::size_t>(idx)].get() : nullptr;
}

int IGraphics::ControlAt(int x, int y) const {
  for (int i = NControls() - 1; i >= 0; --i) {
    if (mControls[static_cast<std::size_t>(i)]->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::OnMouseDown(int x, int y, const IMouseMod& mod) {
  if (MenuPress(x, y, mod)) return;
  // A press that is not the menu's clears a leftover mark, so that its own release gets through.
  mSwallowRelease = false;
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
    ShowReadout(*control, false);
  }
}

void IGraphics::EndEdit() {
  // The exchange takes the index and clears it in one step, so of two threads arriving together
  // only one sees a value of 0 or more and reports the end.
  const int idx = mEditParam.exchange(-1);
  if (mPlug && idx >= 0) mPlug->EndInformHostOfParamChange(idx);
}

void IGraphics::OnMouseUp(int x, int y, const IMouseMod& mod) {
  const int captured = mMouseCapture;
  mMouseCapture = -1;
  if (mSwallowRelease) {
    // The release of a press the scale menu took reaches no control.
    mSwallowRelease = false;
    return;
  }
  // The readout follows the control that was pressed, while the release itself goes to whatever
  // lies under the pointer now.
  if (IControl* pressed = GetControl(captured)) ShowReadout(*pressed, true);
  if (IControl* control = GetControl(ControlAt(x, y))) control->OnMouseUp(x, y, mod);
  // The edit that the press began ends here, wherever the pointer is now.
  EndEdit();
}

void IGraphics::OnMouseDrag(int x, int y, const IMouseMod& mod) {
  IControl* control = GetControl(mMouseCapture);
  if (!control) return;
  // Movement is measured from the last handled position: a press at 10,20 and a drag to 13,18
  // gives 3 and -2, and the next drag counts from 13,18.
  const int dX = x - mMouseX;
  const int dY = y - mMouseY;
  if (dX == 0 && dY == 0) return;
  mMouseX = x;
  mMouseY = y;
  control->OnMouseDrag(x, y, dX, dY, mod);
  ShowReadout(*control, false);
}

void IGraphics::OnMouseDblClick(int x, int y, const IMouseMod& mod) {
  // A quick second click while the menu is open picks from it like any press.
  if (mMenuOpen) {
    MenuPress(x, y, mod);
    return;
  }
  const int c = ControlAt(x, y);
  if (c < 0) return;
  IControl* control = GetControl(c);
  if (control->MouseDblAsSingleClick()) {
    // This path takes the capture and opens an edit like a normal press; the other branch does
    // neither, so a drag after it reaches no control.
    OnMouseDown(x, y, mod);
  } else if (!control->DblClickIgnored()) {
    control->OnMouseDblClick(x, y, mod);
    ShowReadout(*control, true);
  }
}

void IGraphics::OnMouseWheel(int x, int y, const IMouseMod& mod, int delta) {
  // The remainder is not carried over: a delta of 60 gives no step, -240 gives two steps back.
  const int steps = delta / 120;
  IControl* control = GetControl(ControlAt(x, y));
  if (control && steps != 0) {
    control->OnMouseWheel(x, y, mod, steps);
    ShowReadout(*control, true);
  }
}

bool IGraphics::TakeDirtyArea(IRECT* area) {
  IRECT dirty;
  for (const auto& control : mControls) {
    if (control->TakeDirty()) dirty = dirty.Union(control->GetRECT());
  }
  {
    std::lock_guard<std::mutex> lock(mReadoutMutex);
    if (mReadoutDirty) dirty = dirty.Union(mReadoutRect);
    mReadoutDirty = false;
  }
  if (mMenuDirty) dirty = dirty.Union(mMenuRect);
  mMenuDirty = false;
  // The union may reach past the panel, for example through a control placed partly outside it.
  dirty = dirty.Intersect(IRECT{0, 0, mWidth, mHeight});
  if (area) *area = dirty;
  return !dirty.Empty();
}

void IGraphics::Draw(const IRECT& area) {
  // Panel pixels decide which controls take part, window pixels decide where they may paint. The
  // menu comes last so that it covers everything else.
  const IRECT panelArea = area.Intersect(IRECT{0, 0, mWidth, mHeight});
  mDrawArea = ToWindow(panelArea).Intersect(IRECT{0, 0, mFramebuffer.width, mFramebuffer.height});
  if (panelArea.Empty() || mDrawArea.Empty()) return;
  for (const auto& control : mControls) {
    if (control->GetRECT().Intersects(panelArea)) control->Draw(*this);
  }
  if (mReadoutRect.Intersects(panelArea)) DrawReadout();
  if (mMenuOpen && mMenuRect.Intersects(panelArea)) {
    int marked = 0;
    for (int k = 0; k < kNumEditorScales; ++k) {
      if (kEditorScales[k] == Scale()) marked = k;
    }
    DrawBitmapFrame(mMenu, mMenuRect, marked, EBlend::kAlpha);
  }
}

void IGraphics::DrawReadout() {
  const std::string text = ReadoutText();
  if (text.empty()) return;
  // The plate is drawn only when there is text; while it is hidden, the controls beneath show
  // through.
  DrawBitmapFrame(mReadoutPlate, mReadoutRect, 0, EBlend::kAlpha);
  const RGBAImage* strip = ImageAtScale(mGlyphs, Scale());
  const int n = static_cast<int>(mGlyphOrder.size());
  if (!strip || n <= 0) return;
  // One cell per character of mGlyphOrder, all equally wide.
  const int cellW = strip->width / n;
  const int gap = ToWindow(1) > 0 ? ToWindow(1) : 1;
  const int space = ToWindow(4);
  // Letters set by their ink with one panel pixel between them, centred on the plate.
  struct Placed {
    int cell;
    int first;
    int width;
  };
  std::vector<Placed> placed;
  int total = 0;
  for (const char c : text) {
    const std::size_t k = mGlyphOrder.find(c);
    int first = 0;
    int last = -1;
    if (k != std::string::npos && c != ' ')
      GlyphInk(*strip, cellW, static_cast<int>(k), &first, &last);
    const int width = last >= first ? last - first + 1 : 0;
    placed.push_back({k == std::string::npos ? -1 : static_cast<int>(k), first, width});
    // Blanks and characters missing from the strip have no width and advance by the space instead.
    total += (width > 0 ? width + gap : space);
  }
  // The last letter's gap is not part of the text: ink widths 5 and 6 with gap 1 add up to 13 and
  // become 12, which starts 14 pixels into a 40-pixel plate.
  if (total > 0) total -= gap;
  const IRECT plate = ToWindow(mReadoutRect);
  int x = plate.L + std::max(0, (plate.W() - total) / 2);
  const int y = plate.T + std::max(0, (plate.H() - strip->height) / 2);
  // Text too long for the plate starts at its left edge and is cut at the right. The old area must
  // come back afterwards, since Draw still paints the menu with it.
  const IRECT saved = mDrawArea;
  mDrawArea = mDrawArea.Intersect(plate);
  for (const Placed& p : placed) {
    if (p.width > 0) {
      Blit(*strip, p.cell * cellW + p.first, 0, p.width, strip->height, x, y, EBlend::kAlpha);
      x += p.width + gap;
    } else {
      x += space;
    }
  }
  mDrawArea = saved;
}

void IGraphics::DrawBitmapFrame(const IBitmap& bitmap, const IRECT& dest, int frame, EBlend blend) {
  const RGBAImage* src = ImageAtScale(bitmap, Scale());
  if (!src) return;
  // The frame's place in the image of this scale: the record's frame layout, scaled.
  IBitmap scaled = bitmap;
  scaled.W = src->width;
  scaled.H = src->height;
  const int n = bitmap.N > 0 ? bitmap.N : 1;
  const int offset = FrameOffset(scaled, frame);
  const int frameW = bitmap.mFramesAreHorizontal ? src->width / n : src->width;
  const int frameH = bitmap.mFramesAreHorizontal ? src->height : src->height / n;
  const int srcX0 = bitmap.mFramesAreHorizontal ? offset : 0;
  const int srcY0 = bitmap.mFramesAreHorizontal ? 0 : offset;
  const IRECT d = ToWindow(dest);
  // Pixels are copied one to one, never stretched. Rounding can make the destination larger than
  // the frame: 33 panel pixels cover 50 window pixels at 150 per cent, but the art has 49.
  Blit(*src, srcX0, srcY0, std::min(frameW, d.W()), std::min(frameH, d.H()), d.L, d.T, blend);
}

void IGraphics::Blit(const RGBAImage& src, int sx, int sy, int w, int h, int dx, int dy,
                     EBlend blend) {
  // The destination is cut to the area being drawn and to what the source image holds.
  IRECT r = IRECT{dx, dy, dx + w, dy + h}.Intersect(mDrawArea);
  // The source's bounds moved into destination coordinates: with dx 100, sx 40 and a source 120
  // wide, only 60 to 180 has pixels behind it. This keeps the reads below inside the image.
  r = r.Intersect(IRECT{dx - sx, dy - sy, dx - sx + src.width, dy - sy + src.height});
  if (r.Empty()) return;
  for (int y = r.T; y < r.B; ++y) {
    const std::uint8_t* s = src.Pixel(sx + (r.L - dx), sy + (y - dy));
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
          // Source 200 with alpha 128 over 100 gives (25600 + 12700 + 127) / 255 = 150.
          d[ch] = static_cast<std::uint8_t>((s[ch] * a + d[ch] * ia + 127u) / 255u);
        }
      }
      d[3] = 255;
    }
  }
}
