#include "VarnoEditor.h"

#include "IControl.h"
#include "IFaderMultiControl.h"
#include "IGraphics.h"
#ifdef _WIN32
#include "IGraphicsWin.h"
using IGraphicsPlatform = IGraphicsWin;
#else
#include "IGraphicsLinux.h"
using IGraphicsPlatform = IGraphicsLinux;
#endif
#include "IModdedContactControl.h"

namespace editor {

namespace {

// Resource IDs and the names handed to the loader with them.
constexpr int kBackgroundID = 100;
constexpr int kKnobID = 101;
constexpr int kFaderID = 102;
constexpr int kSwitchID = 103;
constexpr int kLampID = 104;
constexpr int kFootswitchID = 105;

constexpr double kKnobGearing = 4.0;

// The six knobs in list order: position and parameter.
constexpr ControlPlace kKnobs[] = {
    {8, 28, 1},     // Level
    {88, 28, 2},    // Drive
    {168, 28, 3},   // Low
    {248, 28, 4},   // High
    {328, 28, 6},   // Blend
    {208, 100, 5},  // Presence
};
constexpr ControlPlace kQuality{368, 134, 8};
constexpr ControlPlace kFootswitch{8, 180, 7};
constexpr ControlPlace kLamp{107, 198, kLampTag};

}  // namespace

IGraphics* MakeEditor(IPlugBase* plug, IModdedContactControl** footswitch,
                      const ResourceModule* resources) {
  auto* g = new IGraphicsPlatform(plug, kWidth, kHeight, kFPS);
  g->SetResourceModule(resources ? resources : &VarnoImageResources());

  g->AttachBackground(g->LoadIBitmap(kBackgroundID, "resources/img/back_420x300.png", 1));

  const IBitmap knob = g->LoadIBitmap(kKnobID, "resources/img/knob.png", 81);
  for (const ControlPlace& k : kKnobs) {
    g->AttachControl(new IKnobMultiControl(plug, k.x, k.y, k.param, knob,
                                           IKnobMultiControl::kVertical, kKnobGearing));
  }
  // Low and High keep their place on a double-click.
  g->GetControl(kLowPos)->SetDblClickIgnored(true);
  g->GetControl(kHighPos)->SetDblClickIgnored(true);

  const IBitmap sw = g->LoadIBitmap(kSwitchID, "resources/img/switch.png", 2);
  g->AttachControl(new ISwitchControl(plug, kQuality.x, kQuality.y, kQuality.param, sw));

  const IBitmap foot = g->LoadIBitmap(kFootswitchID, "resources/img/footswitch.png", 2);
  auto* fs = new IModdedContactControl(plug, kFootswitch.x, kFootswitch.y, kFootswitch.param,
                                       foot);
  fs->SetMouseDblAsSingleClick(true);
  fs->ClearLatch();
  g->AttachControl(fs);
  if (footswitch) *footswitch = fs;

  const IBitmap lamp = g->LoadIBitmap(kLampID, "resources/img/redled_16x16x2.png", 2);
  g->AttachControl(new IBitmapControl(plug, kLamp.x, kLamp.y, kLamp.param, lamp));

  const IBitmap fader = g->LoadIBitmap(kFaderID, "resources/img/headerslider_101frames.png", 101);
  g->AttachControl(new IFaderMultiControl(plug, fader));
  return g;
}

void SetLamp(IGraphics* graphics, bool bypassed) {
  if (graphics) graphics->SetParameterFromPlug(kLampTag, bypassed ? 0.0 : 1.0);
}

}  // namespace editor
