// vd-screenshot: draws the VARNO DURNEL panel offscreen, as a fresh instance shows it after the
// host opened it, at the parameter values given, and writes it as a PNG.
//
//   vd-screenshot OUT.png [Name=value ...] [--drive V ...] [--bypassed] [--scale 1|1.5|2] [-y]
//
// Options and settings go in any order, before or after OUT.png. Names are the parameter names
// (Input, Level, Drive, Low, High, Presence, Blend, Quality), any case; values plain
// (Level=7.5, Input=1.2), checked as varno-render checks them; varno-render's options
// (--drive 8, --level=7.5) set them too.
// --bypassed steps on the footswitch once. --scale draws the panel from the art of that scale
// (2: 840 x 600 pixels). An existing OUT.png is replaced only with -y.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IBitmap.h"
#include "IGraphics.h"
#include "Knobs.h"
#include "Parameters.h"
#include "VarnoEditor.h"
#include "IPlugVST.h"
#include "Varno_Durnel.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: vd-screenshot OUT.png [Name=value ...] [--bypassed] [--scale S] [-y]\n"
               "Draws the VARNO DURNEL panel at the values given and writes it as a PNG.\n"
               "Options and settings go in any order, before or after OUT.png.\n"
               "  Name=value   a parameter in its own units (or varno-render's --name V):");
  for (const render::KnobOption& knob : render::KnobOptions()) {
    if (knob.flag) {
      std::fprintf(to, "\n                 %-9s %s (default %g)", knob.param,
                   render::RangeText(knob.min, knob.max, knob.whole).c_str(), knob.def);
    }
  }
  std::fprintf(to,
               "\n  --bypassed   step on the footswitch once\n"
               "  --scale S    draw at scale 1, 1.5 or 2 (420x300, 630x450, 840x600)\n"
               "  -y, --force  replace OUT.png when it exists (otherwise it is refused)\n"
               "  -h, --help   this text\n"
               "Exit status: 0 success, 1 the PNG exists or cannot be written, 2 usage error.\n");
}

// Returns the exit status so that main can report and leave in one statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "vd-screenshot: %s (see --help)\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    }
  }
  // Every argument is read, in any order, and every value checked before anything is drawn
  // or written.
  struct Value {
    const render::KnobOption* knob;
    double plain;
  };
  std::vector<Value> values;
  bool bypassed = false;
  bool force = false;
  int scale = 100;
  std::string out;
  // A setting's text checked as varno-render checks it, then taken: "" when it was.
  auto take = [&values](const render::KnobOption& knob, const std::string& text) {
    const std::string problem = render::ValueTextProblem(text, knob);
    if (!problem.empty()) return std::string(knob.param) + ": " + problem;
    double value = 0.0;
    numtext::ReadDecimal(text.c_str(), &value);  // a number: the check above took it
    values.push_back({&knob, value});
    return std::string();
  };
  for (std::size_t a = 0; a < args.size(); ++a) {
    std::string arg = args[a];
    // "--name=value" is "--name value".
    std::string attached;
    bool hasAttached = false;
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        attached = arg.substr(eq + 1);
        hasAttached = true;
        arg = arg.substr(0, eq);
      }
    }
    auto optionValue = [&](std::string* value) {
      if (hasAttached) {
        *value = attached;
        return true;
      }
      if (a + 1 >= args.size()) return false;
      *value = args[++a];
      return true;
    };
    if ((arg == "-y" || arg == "--force") && !hasAttached) {
      force = true;
    } else if (arg == "--bypassed" && !hasAttached) {
      bypassed = true;
    } else if (arg == "--scale") {
      std::string text;
      if (!optionValue(&text)) return UsageError("--scale needs a value: 1, 1.5 or 2");
      if (text == "1") {
        scale = 100;
      } else if (text == "1.5") {
        scale = 150;
      } else if (text == "2") {
        scale = 200;
      } else {
        return UsageError("--scale takes 1, 1.5 or 2, not '" + text + "'");
      }
    } else if (arg.rfind("--", 0) == 0) {
      const render::KnobOption* knob = nullptr;
      for (const render::KnobOption& k : render::KnobOptions()) {
        if (k.flag && arg == k.flag) knob = &k;
      }
      if (!knob) return UsageError("unknown option '" + arg + "'");
      std::string text;
      if (!optionValue(&text)) return UsageError(arg + " needs a value");
      if (const std::string problem = take(*knob, text); !problem.empty())
        return UsageError(problem);
    } else if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      const render::KnobOption* knob = render::FindKnob(arg.substr(0, eq));
      if (!knob || !knob->flag) return UsageError("no parameter named '" + arg.substr(0, eq) + "'");
      if (const std::string problem = take(*knob, arg.substr(eq + 1)); !problem.empty())
        return UsageError(problem);
    } else if (arg.empty() || arg[0] == '-' || !out.empty()) {
      return UsageError("unknown argument '" + arg + "'");
    } else if (!arg.ends_with(".png") && !arg.ends_with(".PNG") && render::FindKnob(arg)) {
      // A parameter's name without its value is a slip, not the name of a picture.
      return UsageError("unknown argument '" + arg + "'");
    } else {
      out = arg;
    }
  }
  if (out.empty()) return UsageError("give the PNG to write");

  std::error_code ec;
  if (!force && std::filesystem::exists(out, ec)) {
    std::fprintf(stderr, "vd-screenshot: '%s' exists: give -y (--force) to replace it\n",
                 out.c_str());
    return kExitFailure;
  }

  IPlugVST adapter(nullptr, std::make_unique<Varno_Durnel>());
  IPlugBase* plug = &adapter.Plug();
  vst::AEffect* effect = adapter.GetAEffect();
  effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0f);
  IGraphics* g = GraphicsOf(plug->OpenGraphics());
  if (!g) {
    std::fprintf(stderr, "vd-screenshot: the plug-in has no editor\n");
    return kExitFailure;
  }
  for (const Value& v : values) {
    for (int i = 0; i < kNumParams; ++i) {
      const IParam* param = plug->GetParam(i);
      if (std::strcmp(param->GetName(), v.knob->param) == 0) {
        effect->setParameter(effect, i, static_cast<float>(param->ToNormalized(v.plain)));
      }
    }
  }
  if (bypassed) {
    std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
    IMouseMod left;
    left.L = true;
    const IRECT& r = g->GetControl(editor::kFootswitchPos)->GetRECT();
    g->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, left);
    g->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, left);
  }

  // The footswitch's press left its readout up; the picture shows the panel at rest.
  g->Tick(std::chrono::steady_clock::now() + std::chrono::hours(1));
  g->SetScale(scale);
  g->DrawAll();
  if (!WritePNGFile(g->Framebuffer(), out.c_str())) {
    std::fprintf(stderr, "vd-screenshot: cannot write '%s'\n", out.c_str());
    return kExitFailure;
  }
  return 0;
}
