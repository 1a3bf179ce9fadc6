// The VARNO DURNEL panel: 420 x 300 pixels, eleven controls in a fixed list order (which is
// also the drawing order and, backwards, the hit order):
//   0 background, 1-5 Level, Drive, Low, High, Blend knobs, 6 Presence knob, 7 quality switch,
//   8 footswitch, 9 ACTIVE lamp (tag 11, display only), 10 input fader.
#pragma once

#include "IBitmap.h"
#include "IControl.h"

class BypassLatch;
class IGraphics;
class IEditTarget;
class IModdedContactControl;

namespace editor {

inline constexpr int kWidth = 420;
inline constexpr int kHeight = 300;
inline constexpr int kFPS = 25;
// The lamp's tag: where other controls hold their parameter index. Outside 0 to 8, so edits
// naming it never reach the parameters or the host.
inline constexpr int kLampTag = 11;

// List positions.
enum EControlPos {
  kBackgroundPos = 0,
  kLevelPos,
  kDrivePos,
  kLowPos,
  kHighPos,
  kBlendPos,
  kPresencePos,
  kQualityPos,
  kFootswitchPos,
  kLampPos,
  kFaderPos,
  kNumControls
};

// The value readout's plate (panel pixels): over the drive trace, beside no control.
inline constexpr IRECT kReadoutRect{190, 214, 340, 234};

// A control's top-left corner and its parameter (or tag).
struct ControlPlace {
  int x;
  int y;
  int param;
};

// Builds the panel for the plug-in from the bitmaps of the resource module (the plug-in hands
// in the bitmaps built into it, VarnoImages.h). The footswitch flips latch, which the caller
// owns and keeps beyond the panel; *footswitch (when not null) receives the footswitch, owned
// by the editor. The caller attaches the result (AttachGraphics).
IGraphics* MakeEditor(IEditTarget* plug, BypassLatch& latch, IModdedContactControl** footswitch,
                      const ResourceModule& resources);

// Gives every control tagged kLampTag the lamp value for the bypass state (0 bypassed, 1 lit),
// as a value from the plug-in. Under the plug-in's lock.
void SetLamp(IGraphics* graphics, bool bypassed);

}  // namespace editor
