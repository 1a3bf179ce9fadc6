// The panel a Varno_Durnel instance opens: the VARNO DURNEL editor with the bitmaps built into
// the binary, its footswitch flipping the instance's latch, its lamp showing whether the
// instance is active at the moment the panel is built.
#include "IGraphics.h"
#include "VarnoEditor.h"
#include "VarnoImages.h"
#include "Varno_Durnel.h"

namespace {

IEditorWindow* MakePanel(IPlugBase& plug) {
  auto& instance = static_cast<Varno_Durnel&>(plug);
  IGraphics* graphics =
      editor::MakeEditor(&instance, instance.FootswitchLatch(), nullptr, VarnoImageResources());
  editor::SetLamp(graphics, instance.LampDark());
  return graphics;
}

void ShowBypass(IEditorWindow& graphics, bool bypassed) {
  editor::SetLamp(GraphicsOf(&graphics), bypassed);
}

}  // namespace

const VarnoPanel kVarnoPanel{{editor::kWidth, editor::kHeight, &MakePanel}, &ShowBypass};
