// The plug-in instance with its panel open, recording what reaches the host, plus helpers that
// play mouse gestures into the editor.
#pragma once

#include <mutex>
#include <vector>

#include "IGraphics.h"
#include "IModdedContactControl.h"
#include "ParamIndices.h"
#include "VarnoEditor.h"
#include "VarnoImages.h"
#include "Varno_Durnel.h"

struct HostCall {
  char kind;  // 'A' automation, 'B' begin edit, 'E' end edit
  int idx;
  double value;
  bool operator==(const HostCall&) const = default;
};

// The product's instance with its panel open, so what the footswitch does to the bypass state
// and the lamp is the instance's own rule. The panel is the product's, built from the given
// bitmaps (by default those built into the binary).
class RecordingPlug : public Varno_Durnel {
 public:
  explicit RecordingPlug(const ResourceModule* bitmaps = nullptr)
      : Varno_Durnel(&kPanel), resources(bitmaps ? *bitmaps : VarnoImageResources()) {
    OpenGraphics();  // what a host's effEditOpen does first
    OnParamReset();  // as when the host opens the instance
    calls.clear();
  }

  // What a host's setParameter does: controls follow without echo, then the parameter.
  void HostSetParameter(int idx, double normalized) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    GetGUI()->SetParameterFromPlug(idx, normalized);
    GetParam(idx)->SetNormalized(normalized);
    OnParamChange(idx);
  }

  double Normalized(int idx) const { return GetParam(idx)->GetNormalized(); }
  double Plain(int idx) const { return GetParam(idx)->Value(); }

  const ResourceModule& resources;
  IModdedContactControl* footswitch = nullptr;
  std::vector<HostCall> calls;

 private:
  // The product's panel (VarnoPanel.cpp) from the fixture's bitmaps, keeping the footswitch
  // control for the tests; the lamp is the instance's to set (OnParamReset above).
  static IEditorWindow* MakePanel(IPlugBase& base) {
    auto& plug = static_cast<RecordingPlug&>(base);
    return editor::MakeEditor(&plug, plug.FootswitchLatch(), &plug.footswitch, plug.resources);
  }
  static inline const VarnoPanel kPanel{{editor::kWidth, editor::kHeight, &MakePanel},
                                        kVarnoPanel.showBypass};

 protected:
  void InformHostOfParamChange(int idx, double v) override { calls.push_back({'A', idx, v}); }
  // A host that records touch automation: an edit begins while none is open and ends as the
  // same parameter; anything else is counted as unpaired.
  void InformHostOfBeginEdit(int idx) override {
    calls.push_back({'B', idx, 0.0});
    if (openEdit >= 0) ++unpaired;
    openEdit = idx;
  }
  void InformHostOfEndEdit(int idx) override {
    calls.push_back({'E', idx, 0.0});
    if (openEdit != idx) ++unpaired;
    openEdit = -1;
  }

 public:
  int openEdit = -1;
  int unpaired = 0;
};

// Mouse gestures as the window delivers them: a double-click arrives as press, release,
// double-click, release.
struct Mouse {
  IGraphics* g;
  void Press(int x, int y, IMouseMod m = Left()) { g->OnMouseDown(x, y, m); }
  void Release(int x, int y, IMouseMod m = Left()) { g->OnMouseUp(x, y, m); }
  void Drag(int x, int y, IMouseMod m = Left()) { g->OnMouseDrag(x, y, m); }
  void Click(int x, int y, IMouseMod m = Left()) {
    Press(x, y, m);
    Release(x, y, m);
  }
  void DoubleClick(int x, int y, IMouseMod m = Left()) {
    Click(x, y, m);
    g->OnMouseDblClick(x, y, m);
    Release(x, y, m);
  }
  void Wheel(int x, int y, int delta, IMouseMod m = IMouseMod{}) {
    g->OnMouseWheel(x, y, m, delta);
  }

  static IMouseMod Left() {
    IMouseMod m;
    m.L = true;
    return m;
  }
  static IMouseMod Right() {
    IMouseMod m;
    m.R = true;
    return m;
  }
  static IMouseMod Shift() {
    IMouseMod m = Left();
    m.S = true;
    return m;
  }
  static IMouseMod Ctrl() {
    IMouseMod m = Left();
    m.C = true;
    return m;
  }
};

// Every begin-edit the host heard was ended, once, for the same parameter, and none is open.
#define EXPECT_EDITS_PAIRED(plug)   \
  do {                              \
    EXPECT_EQ((plug).unpaired, 0);  \
    EXPECT_EQ((plug).openEdit, -1); \
  } while (0)

// Centre of a control.
inline void CentreOf(const IControl* c, int* x, int* y) {
  *x = (c->GetRECT().L + c->GetRECT().R) / 2;
  *y = (c->GetRECT().T + c->GetRECT().B) / 2;
}
