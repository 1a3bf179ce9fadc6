#include "IGraphics.h"

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mPlug(plug), mWidth(width), mHeight(height), mFPS(fps) {}

IGraphics::~IGraphics() = default;

void IGraphics::SetParameterFromPlug(int paramIdx, double normalizedValue) {
  (void)paramIdx;
  (void)normalizedValue;
}
