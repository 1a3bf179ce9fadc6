// The editor's controls: the rectangle and mouse types they share, the control base and the
// standard bitmap controls (a still bitmap, a stepping switch, a knob strip).
//
// Threads: mouse handlers and Draw run on the editor's window thread (or whichever thread
// services the editor); SetValueFromPlug runs on any thread under the plug-in's lock. The value,
// the default and the dirty mark are atomics, so both sides may touch them at once.
#pragma once

#include <atomic>

#include "IBitmap.h"

class IGraphics;
class IEditTarget;

// A pixel rectangle, left and top inclusive, right and bottom exclusive.
struct IRECT {
  int L = 0;
  int T = 0;
  int R = 0;
  int B = 0;

  int W() const { return R - L; }
  int H() const { return B - T; }
  bool Empty() const { return R <= L || B <= T; }
  bool Contains(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& o) const {
    return !Empty() && !o.Empty() && L < o.R && o.L < R && T < o.B && o.T < B;
  }
  IRECT Intersect(const IRECT& o) const;
  // The smallest rectangle holding both; an empty side is ignored.
  IRECT Union(const IRECT& o) const;
  bool operator==(const IRECT&) const = default;
};

// The mouse buttons and modifier keys of one mouse event.
struct IMouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // Shift
  bool C = false;  // Ctrl
  bool A = false;  // Alt
};

// How a bitmap goes onto the panel: copied opaque, or blended by its own per-pixel alpha at
// full opacity.
enum class EBlend { kOpaque, kAlpha };

class IControl {
 public:
  // paramIdx: the plug-in parameter the control edits, or -1 (or a tag outside the parameter
  // range) for a control that edits none.
  IControl(IEditTarget* plug, IRECT rect, int paramIdx = -1, EBlend blend = EBlend::kAlpha);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Mouse handlers, window thread. x and y are panel pixels.
  virtual void OnMouseDown(int x, int y, const IMouseMod& mod);
  virtual void OnMouseUp(int x, int y, const IMouseMod& mod);
  virtual void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod);
  // Restores the default (the first value the plug-in gave).
  virtual void OnMouseDblClick(int x, int y, const IMouseMod& mod);
  // steps: whole wheel steps, positive forward; 0.01 each, 0.001 with Shift or Ctrl.
  virtual void OnMouseWheel(int x, int y, const IMouseMod& mod, int steps);

  virtual void Draw(IGraphics& graphics) = 0;
  virtual bool IsHit(int x, int y) const { return mRECT.Contains(x, y); }

  // A value from the plug-in (any thread, under its lock): nothing is sent back; the first one
  // also becomes the default.
  virtual void SetValueFromPlug(double value);
  // Limits the value to [0, 1], marks the control for redrawing and, when pushToPlug is set and
  // the control edits a parameter, hands the value to the plug-in.
  virtual void SetDirty(bool pushToPlug = true);
  // Takes the redraw mark: true if the control was marked.
  bool TakeDirty() { return mDirty.exchange(false, std::memory_order_acq_rel); }
  void Redraw() { mDirty.store(true, std::memory_order_release); }

  double GetValue() const { return mValue.load(std::memory_order_acquire); }
  // Sets the value without limiting or reporting it (follow with SetDirty).
  void SetValue(double value) { mValue.store(value, std::memory_order_release); }
  // The default, or a negative number while the plug-in has given no value yet.
  double GetDefaultValue() const { return mDefaultValue.load(std::memory_order_acquire); }
  int ParamIdx() const { return mParamIdx; }
  const IRECT& GetRECT() const { return mRECT; }
  EBlend Blend() const { return mBlend; }

  // The editor turns a double-click on this control into a press (with mouse capture).
  void SetMouseDblAsSingleClick(bool on) { mDblAsSingleClick = on; }
  bool MouseDblAsSingleClick() const { return mDblAsSingleClick; }
  // The editor drops double-clicks on this control.
  void SetDblClickIgnored(bool on) { mDblClickIgnored = on; }
  bool DblClickIgnored() const { return mDblClickIgnored; }
  // Off: touching the control shows nothing on the editor's value readout. On by default.
  void SetShowsReadout(bool on) { mShowsReadout = on; }
  bool ShowsReadout() const { return mShowsReadout; }

 protected:
  // True when the control edits one of the plug-in's parameters; a control without one (the
  // background, a display-only lamp) ignores double-clicks and the wheel.
  bool EditsParam() const;
  void SetRECT(const IRECT& rect) { mRECT = rect; }

  IEditTarget* mPlug;
  IRECT mRECT;
  int mParamIdx;
  EBlend mBlend;

 private:
  std::atomic<double> mValue{0.0};
  std::atomic<double> mDefaultValue{-1.0};
  std::atomic<bool> mDirty{true};
  bool mDblAsSingleClick = false;
  bool mDblClickIgnored = false;
  bool mShowsReadout = true;
};

// A bitmap at a position, showing frame floor(0.5 + value * (N - 1)). Its rectangle is the
// position plus one frame of the bitmap.
class IBitmapControl : public IControl {
 public:
  IBitmapControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                 EBlend blend = EBlend::kAlpha);
  void Draw(IGraphics& graphics) override;
  int CurrentFrame() const { return FrameForValue(GetValue(), mBitmap.N); }

 protected:
  IBitmap mBitmap;
};

// Each press (left or right button) steps the value by 1 / (N - 1); past 1 it wraps to 0.
// A double-click is one more press.
class ISwitchControl : public IBitmapControl {
 public:
  ISwitchControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                 EBlend blend = EBlend::kAlpha);
  void OnMouseDown(int x, int y, const IMouseMod& mod) override;
  void OnMouseDblClick(int x, int y, const IMouseMod& mod) override;
};

// A knob drawn from a strip of frames. Dragging by d pixels along its direction changes the
// value by d / (extent * gearing), extent being the frame's height (or width); upward or to the
// right increases. Shift or Ctrl makes the gearing ten times larger.
class IKnobMultiControl : public IBitmapControl {
 public:
  enum EDirection { kVertical, kHorizontal };
  IKnobMultiControl(IEditTarget* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                    EDirection direction = kVertical, double gearing = 4.0);
  void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod) override;

 private:
  EDirection mDirection;
  double mGearing;
};
