// vd-screenshot: draws the VARNO DURNEL panel offscreen, as a fresh instance shows it after the
// host opened it, at the parameter values given, and writes it as a PNG.
//
//   vd-screenshot OUT.png [Name=value ...] [--bypassed]
//
// Names are the parameter names (Input, Level, Drive, Low, High, Presence, Blend, Bypass,
// Quality), values plain (Level=7.5, Input=1.2). --bypassed steps on the footswitch once.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "IBitmap.h"
#include "IGraphics.h"
#include "Parameters.h"
#include "Varno_Durnel.h"
#include "VarnoEditor.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vd-screenshot OUT.png [Name=value ...] [--bypassed]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  auto plug = std::make_unique<Varno_Durnel>(nullptr);
  vst::AEffect* effect = plug->GetAEffect();
  effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0f);
  IGraphics* g = plug->GetGUI();
  if (!g) {
    std::fprintf(stderr, "vd-screenshot: the plug-in has no editor\n");
    return 1;
  }

  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--bypassed") {
      std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
      IMouseMod left;
      left.L = true;
      const IRECT& r = g->GetControl(editor::kFootswitchPos)->GetRECT();
      g->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, left);
      g->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, left);
      continue;
    }
    const std::size_t eq = arg.find('=');
    int idx = -1;
    for (int i = 0; eq != std::string::npos && i < kNumParams; ++i) {
      if (arg.compare(0, eq, plug->GetParam(i)->GetName()) == 0) idx = i;
    }
    if (idx < 0) {
      std::fprintf(stderr, "vd-screenshot: unknown argument '%s'\n", arg.c_str());
      return Usage();
    }
    const IParam* param = plug->GetParam(idx);
    const double plain = numtext::ParseDecimal(arg.c_str() + eq + 1);
    effect->setParameter(effect, idx, static_cast<float>(param->ToNormalized(plain)));
  }

  g->DrawAll();
  if (!WritePNGFile(g->Framebuffer(), argv[1])) {
    std::fprintf(stderr, "vd-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
