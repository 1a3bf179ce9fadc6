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
#include <memory>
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

  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }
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

  IEditTarget* mPlug;
  int mWidth;
  int mHeight;
  int mFPS;
  const ResourceModule* mResources = nullptr;
  std::vector<std::unique_ptr<IControl>> mControls;
  RGBAImage mFramebuffer;
  IRECT mDrawArea;
  int mMouseCapture = -1;
  std::atomic<int> mEditParam{-1};
  int mMouseX = 0;
  int mMouseY = 0;
};

// A plug-in base's panel (IPlugBase::GetGUI, OpenGraphics) as the editor layer's own type;
// nullptr without one.
inline IGraphics* GraphicsOf(IEditorWindow* window) { return dynamic_cast<IGraphics*>(window); }
