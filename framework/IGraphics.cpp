/*
 * Keeps the panel's size and frame rate; the window calls are inert defaults, so without an
 * override no window opens and WindowIsOpen stays false.
 */
#include "IGraphics.h"

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mPlug(plug), mWidth(width), mHeight(height), mFPS(fps) {}

IGraphics::~IGraphics() = default;

void IGraphics::SetParameterFromPlug(int paramIdx, double normalizedValue) {
  (void)paramIdx;
  (void)normalizedValue;
}

bool IGraphics::OpenWindow(void* parentWindow, void* hostDisplay) {
  (void)parentWindow;
  (void)hostDisplay;
  return false;
}

void IGraphics::CloseWindow() {}

bool IGraphics::WindowIsOpen() const { return false; }

void IGraphics::Idle() {}
