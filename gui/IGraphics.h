// The editor layer: a fixed-size panel of controls drawn into an offscreen RGBA framebuffer,
// the routing of mouse events to the controls, and the window calls a platform window
// (IGraphicsLinux) fills in. Without a window the panel still draws offscreen.
//
// Threads: the controls are attached while the plug-in is built, and the list is fixed from
// then on. Mouse events, Draw and the window calls run on the thread that services the editor
// (the host's user-interface thread or the window's own thread), one at a time under the
// plug-in's lock for mouse events. SetParameterFromPlug runs on any thread under the plug-in's
// lock and touches only control values.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IBitmap.h"
#include "IControl.h"
#include "IEditorWindow.h"

class IEditTarget;

class IGraphics : public IEditorWindow {
 public:
  IGraphics(IEditTarget* plug, int width, int height, int fps);
  ~IGraphics() override;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // The panel's own pixels: every control rectangle and every mouse handler below uses them,
  // whatever the scale.
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }

  // Scale. The window shows the panel at Scale() per cent (100, 150 or 200), drawn from the
  // bitmaps of that scale: WindowWidth() x WindowHeight() window pixels, the framebuffer's
  // size. The window opens at the scale the user picked from the panel's menu (kept by the
  // plug-in), else the one the host asked for, else the desktop's, else 100.
  int Scale() const override { return mScale.load(); }
  int WindowWidth() const override;
  int WindowHeight() const override;
  // Window pixel to panel pixel (rounded down) and back; a rectangle maps to the window pixels
  // that cover it.
  int ToPanel(int windowPixel) const;
  int ToWindow(int panelPixel) const;
  IRECT ToWindow(const IRECT& panelRect) const;
  // The host's wish (VST 3 content scale, LV2 ui:scaleFactor), as a factor; 0 forgets it.
  void SetHostScale(double factor) override;
  // The scale to open at, by the order above, and SetScale to it. Host thread, before the
  // window opens or when the host asks for the size.
  int SettleScale() override;
  // Redraws the whole panel at the nearest offered scale; true when the scale changed.
  // The window thread (or the host's before the window opens).
  virtual bool SetScale(int percent);
  // The desktop's scale in per cent (X11: GDK_SCALE, else Xft.dpi / 96; Windows: the display's
  // DPI / 96), 0 when unknown.
  virtual int DesktopScale() const { return 0; }
  // Told after the user picked a scale from the menu and the panel was redrawn at it (the
  // format adapter asks the host to resize its frame). Window thread.
  void SetScaleListener(std::function<void(int windowWidth, int windowHeight)> listener) override {
    mScaleListener = std::move(listener);
  }

  // The value readout: while a control bound to a parameter (and not kept off the readout,
  // IControl::SetShowsReadout) is pressed, dragged or turned by the wheel, the plate shows the
  // parameter's name and value text (IEditTarget::ParamReadout) in the glyphs' letters;
  // kReadoutHold after the release it is gone. glyphOrder names the letters of the glyph
  // strip, one frame each, side by side. Set while the panel is built.
  static constexpr std::chrono::milliseconds kReadoutHold{600};
  void SetReadout(const IRECT& plateRect, const IBitmap& plate, const IBitmap& glyphs,
                  const char* glyphOrder);
  // The text the readout shows, "" while it is hidden.
  std::string ReadoutText() const;
  // The scale menu: a right-click on the background opens it at the pointer, one frame per
  // entry of kEditorScales, frame k marking entry k; a press on an entry picks that scale, any
  // other press only closes the menu.
  void SetScaleMenu(const IBitmap& menu);
  bool ScaleMenuOpen() const { return mMenuOpen; }
  IRECT ScaleMenuRect() const { return mMenuRect; }
  // The window's redraw tick: hides the readout once its time after the release is up.
  void Tick(std::chrono::steady_clock::time_point now);
  int FPS() const override { return mFPS; }
  IEditTarget* GetPlug() const { return mPlug; }

  // The window, on the host's user-interface thread. parentWindow is the host's parent (an
  // X11 Window id on Linux, an HWND on Windows); hostDisplay is the host's X Display when it
  // passes one, else nullptr. Closing the window destroys no control; an edit still open (the
  // window closed in the middle of a drag) ends, so the host sees its end-edit. A window's
  // CloseWindow calls this one last.
  bool OpenWindow(void* parentWindow, void* hostDisplay) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override;
  // The host's regular idle call: repaint what is dirty, pump window events.
  void Idle() override;

  // Every control bound to parameter paramIdx takes the normalised value, without reporting
  // back; it repaints on the next tick. Called under the plug-in's lock. Virtual like the window
  // calls, so the plug-in side reaches the panel through its table alone and a binary without a
  // panel links none of the editor layer.
  void SetParameterFromPlug(int paramIdx, double normalizedValue) override;

  // Building the panel (plug-in constructor). The resource module holds the PNG bitmaps.
  void SetResourceModule(const ResourceModule* module) { mResources = module; }
  IBitmap LoadIBitmap(int id, const char* name, int nFrames = 1);
  // Inserts an opaque, parameterless bitmap control at position 0 of the list.
  void AttachBackground(const IBitmap& bitmap);
  // Appends a control; the editor owns it from then on. Answers its list position.
  int AttachControl(IControl* control);
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;

  // Mouse events in panel pixels (window thread; the caller holds the plug-in's lock).
  // A press goes to the topmost control under the pointer, which takes the mouse capture; drags
  // go to the captured control; a release goes to the control under the pointer. After a press
  // on a control bound to a parameter the host hears that an edit of it begins; after the
  // release, wherever it lands, that the same edit ends. Every begin gets one end.
  void OnMouseDown(int x, int y, const IMouseMod& mod);
  void OnMouseUp(int x, int y, const IMouseMod& mod);
  void OnMouseDrag(int x, int y, const IMouseMod& mod);
  void OnMouseDblClick(int x, int y, const IMouseMod& mod);
  // delta in 1/120 steps, positive forward; the step count is delta / 120 toward zero.
  void OnMouseWheel(int x, int y, const IMouseMod& mod, int delta);
  // The topmost control under the pointer (searched from the last attached), or -1.
  int ControlAt(int x, int y) const;
  int MouseCapture() const { return mMouseCapture; }
  // The parameter whose edit the last press began and no release has ended yet, or -1.
  int EditParam() const { return mEditParam.load(); }

  // Drawing. TakeDirtyArea collects the union of the rectangles of the controls marked for
  // redrawing (and clears the marks); Draw repaints every control meeting the area, in list
  // order, clipped to it.
  bool TakeDirtyArea(IRECT* area);
  void Draw(const IRECT& area);
  void DrawAll() { Draw(IRECT{0, 0, mWidth, mHeight}); }
  // Frame 'frame' of the bitmap into dest (clipped to the area being drawn).
  void DrawBitmapFrame(const IBitmap& bitmap, const IRECT& dest, int frame, EBlend blend);
  const RGBAImage& Framebuffer() const { return mFramebuffer; }

 private:
  // Tells the host that the open edit ends, if one is open; exactly once, whichever thread
  // gets there first (the window's release or a closing host).
  void EndEdit();
  // The readout shows the control's parameter now (unless the control shows none); hold: hide
  // it kReadoutHold from now.
  void ShowReadout(const IControl& control, bool hold);
  void DrawReadout();
  // A press while the menu is open picks or closes; a right press on the background opens it.
  // True when the press was the menu's (its release then reaches no control).
  bool MenuPress(int x, int y, const IMouseMod& mod);
  // Blends (or copies) w x h pixels of src at sx, sy to window pixels dx, dy, clipped to the
  // area being drawn.
  void Blit(const RGBAImage& src, int sx, int sy, int w, int h, int dx, int dy, EBlend blend);

  IEditTarget* mPlug;
  int mWidth;
  int mHeight;
  int mFPS;
  const ResourceModule* mResources = nullptr;
  std::vector<std::unique_ptr<IControl>> mControls;
  RGBAImage mFramebuffer;
  IRECT mDrawArea;  // window pixels
  std::atomic<int> mScale{100};
  std::atomic<double> mHostScale{0.0};
  std::function<void(int, int)> mScaleListener;
  IRECT mReadoutRect;
  IBitmap mReadoutPlate;
  IBitmap mGlyphs;
  std::string mGlyphOrder;
  mutable std::mutex mReadoutMutex;  // guards mReadoutText, read by other threads
  std::string mReadoutText;
  bool mReadoutDirty = false;
  bool mReadoutHeld = false;
  std::chrono::steady_clock::time_point mReadoutUntil{};
  IBitmap mMenu;
  bool mMenuOpen = false;
  bool mMenuDirty = false;
  bool mSwallowRelease = false;
  IRECT mMenuRect;
  int mMouseCapture = -1;
  std::atomic<int> mEditParam{-1};
  int mMouseX = 0;
  int mMouseY = 0;
};

// A plug-in base's panel (IPlugBase::GetGUI, OpenGraphics) as the editor layer's own type;
// nullptr without one.
inline IGraphics* GraphicsOf(IEditorWindow* window) { return dynamic_cast<IGraphics*>(window); }
