/*
 * Turns the parameter table into live parameters once, at construction, and later translates their
 * plain values into control slots each time settings are mapped. The two halves meet only through
 * the index constants, so a value array must follow the table's indices.
 */
#include "Parameters.h"

#include "CircuitModel.h"
#include "IPlugBase.h"
#include "ParamTable.h"

void DefineParameters(IPlugBase& plug) {
  for (const ParamEntry& entry : kParamTable) {
    IParam* param = plug.GetParam(entry.index);
    switch (entry.kind) {
      case ParamKind::kContinuous:
        param->InitDouble(entry.name, entry.defaultValue, entry.min, entry.max, entry.step,
                          entry.label);
        break;
      case ParamKind::kTwoState:
        // Any nonzero default in the table counts as on.
        param->InitBool(entry.name, entry.defaultValue != 0.0, entry.label);
        break;
      case ParamKind::kInteger:
        // The casts drop fractions, so a table default of 2.7 would become 2.
        param->InitInt(entry.name, static_cast<int>(entry.defaultValue),
                       static_cast<int>(entry.min), static_cast<int>(entry.max), entry.label);
        break;
    }
    for (const ParamText& text : entry.texts) {
      // An entry without text is skipped rather than ending the loop, so later ones still
      // register.
      if (text.text) param->SetDisplayText(text.value, text.text);
    }
    for (const ParamText& position : entry.positions) {
      if (position.text) param->SetListText(position.value, position.text);
    }
    param->SetCanAutomate(entry.automatable);
  }
}

namespace {
// Pots are 0 to 10 on the panel, positions 0 to 1 in the circuit.
constexpr double kPotScale = 10.0;
}  // namespace

void MapControls(const double* values, CircuitModel& circuit) {
  circuit.input.Set(values[kInput]);
  // Written on every call, so the mapping does not rely on how the model was set up before.
  circuit.level.curveTaper = true;
  // No clamping happens here: 5 gives 0.5, but 12 would give 1.2, so callers pass values already
  // in range.
  circuit.level.Set(values[kLevel] / kPotScale);
  circuit.drive.Set(values[kDrive] / kPotScale);
  circuit.presence.Set(values[kPresence] / kPotScale);
  circuit.low.Set(values[kLow] / kPotScale);
  circuit.high.Set(values[kHigh] / kPotScale);
  circuit.blend.Set(values[kBlend] / kPotScale);
}
