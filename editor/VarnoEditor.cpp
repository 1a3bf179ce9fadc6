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
#include "ParamIndices.h"

namespace editor {

namespace {

// Resource IDs and the names handed to the loader with them.
constexpr int kBackgroundID = 100;
constexpr int kKnobID = 101;
constexpr int kFaderID = 102;
constexpr int kSwitchID = 103;
constexpr int kLampID = 104;
constexpr int kFootswitchID = 105;
constexpr int kReadoutID = 106;
constexpr int kGlyphsID = 107;
constexpr int kScaleMenuID = 108;
// The letters of the glyph strip, in its order.
constexpr const char* kGlyphOrder = " %+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A full sweep takes a drag of four frame heights, or forty with Shift or Ctrl held.
constexpr double kKnobGearing = 4.0;

// The six knobs in list order: position and parameter.
constexpr ControlPlace kKnobs[] = {
    {8, 28, kLevel},  {88, 28, kDrive},  {168, 28, kLow},
    {248, 28, kHigh}, {328, 28, kBlend}, {208, 100, kPresence},
};
constexpr ControlPlace kQualityPlace{368, 134, kQuality};
constexpr ControlPlace kFootswitchPlace{8, 180, kBypass};
constexpr ControlPlace kLampPlace{107, 198, kLampTag};

}  // namespace

IGraphics* MakeEditor(IEditTarget* plug, BypassLatch& latch, IModdedContactControl** footswitch,
                      const ResourceModule& resources) {
  auto* g = new IGraphicsPlatform(plug, kWidth, kHeight, kFPS);
  g->SetResourceModule(&resources);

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
  g->AttachControl(
      new ISwitchControl(plug, kQualityPlace.x, kQualityPlace.y, kQualityPlace.param, sw));

  const IBitmap foot = g->LoadIBitmap(kFootswitchID, "resources/img/footswitch.png", 2);
  auto* fs = new IModdedContactControl(plug, kFootswitchPlace.x, kFootswitchPlace.y,
                                       kFootswitchPlace.param, foot, latch);
  fs->SetMouseDblAsSingleClick(true);
  // Its parameter mirrors the contact (ON while held, OFF after every press), not the bypass
  // the lamp shows; a readout of it would read OFF just as the effect goes off.
  fs->SetShowsReadout(false);
  g->AttachControl(fs);
  if (footswitch) *footswitch = fs;

  const IBitmap lamp = g->LoadIBitmap(kLampID, "resources/img/redled_16x16x2.png", 2);
  g->AttachControl(new IBitmapControl(plug, kLampPlace.x, kLampPlace.y, kLampPlace.param, lamp));

  const IBitmap fader = g->LoadIBitmap(kFaderID, "resources/img/headerslider_101frames.png", 101);
  g->AttachControl(new IFaderMultiControl(plug, fader));

  // The value readout over the drive trace, clear of every control, and the scale menu.
  IBitmap glyphs = g->LoadIBitmap(kGlyphsID, "resources/img/glyphs.png", 41);
  glyphs.mFramesAreHorizontal = true;
  g->SetReadout(kReadoutRect, g->LoadIBitmap(kReadoutID, "resources/img/readout.png", 1), glyphs,
                kGlyphOrder);
  g->SetScaleMenu(g->LoadIBitmap(kScaleMenuID, "resources/img/scalemenu.png", kNumEditorScales));
  return g;
}

void SetLamp(IGraphics* graphics, bool bypassed) {
  // With the lamp's two frames, 1.0 selects frame 1 and 0.0 frame 0.
  if (graphics) graphics->SetParameterFromPlug(kLampTag, bypassed ? 0.0 : 1.0);
}

}  // namespace editor
