// The editor layer: a fixed-size panel of controls drawn into an offscreen framebuffer.
// (Minimal declaration; the bitmap layer, controls and windows build on it.)
#pragma once

class IPlugBase;

class IGraphics {
 public:
  IGraphics(IPlugBase* plug, int width, int height, int fps);
  virtual ~IGraphics();

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

  // The window, on the host's user-interface thread. parentWindow is the host's parent (an
  // X11 Window id on Linux, an HWND on Windows); hostDisplay is the host's X Display when it
  // passes one, else nullptr. Closing the window destroys no control.
  virtual bool OpenWindow(void* parentWindow, void* hostDisplay);
  virtual void CloseWindow();
  virtual bool WindowIsOpen() const;
  // The host's regular idle call: repaint what is dirty, pump window events.
  virtual void Idle();

  // Every control bound to parameter paramIdx takes the normalised value, without reporting
  // back; it repaints on the next tick. Called under the plug-in's lock.
  void SetParameterFromPlug(int paramIdx, double normalizedValue);

 private:
  IPlugBase* mPlug;
  int mWidth;
  int mHeight;
  int mFPS;
};
