#include "Parameters.h"

#include "CircuitModel.h"
#include "IPlugBase.h"
#include "ParamTable.h"

void DefineParameters(IPlugBase& plug) {
  for (const ParamSpec& spec : kParamTable) {
    IParam* param = plug.GetParam(spec.index);
    switch (spec.kind) {
      case ParamKind::kContinuous:
        param->InitDouble(spec.name, spec.defaultValue, spec.min, spec.max, spec.step, spec.label);
        break;
      case ParamKind::kTwoState:
        param->InitBool(spec.name, spec.defaultValue != 0.0, spec.label);
        break;
      case ParamKind::kInteger:
        param->InitInt(spec.name, static_cast<int>(spec.defaultValue), static_cast<int>(spec.min),
                       static_cast<int>(spec.max), spec.label);
        break;
    }
    for (const ParamText& text : spec.texts) {
      if (text.text) param->SetDisplayText(text.value, text.text);
    }
    param->SetCanAutomate(spec.automatable);
  }
}

namespace {
// Pots are 0 to 10 on the panel, positions 0 to 1 in the circuit.
constexpr double kPotScale = 10.0;
}  // namespace

void MapControls(const double* values, CircuitModel& circuit) {
  circuit.input.Set(values[kInput]);
  circuit.level.curveTaper = true;
  circuit.level.Set(values[kLevel] / kPotScale);
  circuit.drive.Set(values[kDrive] / kPotScale);
  circuit.presence.Set(values[kPresence] / kPotScale);
  circuit.low.Set(values[kLow] / kPotScale);
  circuit.high.Set(values[kHigh] / kPotScale);
  circuit.blend.Set(values[kBlend] / kPotScale);
}
