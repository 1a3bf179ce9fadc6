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

  // Every control bound to parameter paramIdx takes the normalised value, without reporting
  // back; it repaints on the next tick. Called under the plug-in's lock.
  void SetParameterFromPlug(int paramIdx, double normalizedValue);

 private:
  IPlugBase* mPlug;
  int mWidth;
  int mHeight;
  int mFPS;
};
