// The nine parameters as one table: name, kind, range, default, step, unit label, display
// texts and how a host may treat each. The plug-in defines its parameters from it, the
// command-line tools take their options and checks from it, the LV2 description's control
// ports are written from it at build time, and the tests read their ranges from it.
#pragma once

#include "ParamIndices.h"

enum class ParamKind {
  kContinuous,  // any value in the range, every digit kept
  kTwoState,    // 0 or 1, shown by its display texts
  kInteger,     // whole numbers in the range
};

// A value of a stepped parameter with a text of its own.
struct ParamText {
  int value;
  const char* text;
};

struct ParamEntry {
  EParams index;
  const char* name;    // what a host shows: "Drive"
  const char* symbol;  // a name for machines, lower case: "drive" (LV2 port, "--drive")
  ParamKind kind;
  double defaultValue;
  double min;
  double max;
  double step;
  const char* label;  // the unit label a VST 2.4 host shows beside the value
  // The display texts (a value shows its text in place of its number), or none.
  ParamText texts[2];
  // The switch positions' names on the panel, for a host that lists a switch's positions.
  ParamText positions[2];
  // A host may record and play it back. Bypass may not: it mirrors the footswitch contact,
  // whose latch alone bypasses, so playing it back would move a picture and nothing else.
  bool automatable;
  // A change restarts the model (redesigned and settled at its new rate): a click, and work.
  bool restarts;
  // One line for a host that shows a description, or nullptr.
  const char* comment;
};

// The pots run 0 to 10 with a step of 0.001 (three decimals shown); Input is a 0 to 2 trim.
// Columns: index, name, symbol, kind, default, min, max, step, unit label, display texts,
// switch positions, automatable, restarts, comment.
// clang-format off
inline constexpr ParamEntry kParamTable[kNumParams] = {
    {kInput,    "Input",    "input",    ParamKind::kContinuous, 1.0, 0.0,  2.0, 0.001, "Input",
     {}, {}, true, false, nullptr},
    {kLevel,    "Level",    "level",    ParamKind::kContinuous, 5.0, 0.0, 10.0, 0.001, "Level",
     {}, {}, true, false, nullptr},
    {kDrive,    "Drive",    "drive",    ParamKind::kContinuous, 5.0, 0.0, 10.0, 0.001, "Drive",
     {}, {}, true, false, nullptr},
    {kLow,      "Low",      "low",      ParamKind::kContinuous, 5.0, 0.0, 10.0, 0.001, "Low",
     {}, {}, true, false, nullptr},
    {kHigh,     "High",     "high",     ParamKind::kContinuous, 5.0, 0.0, 10.0, 0.001, "High",
     {}, {}, true, false, nullptr},
    {kPresence, "Presence", "presence", ParamKind::kContinuous, 5.0, 0.0, 10.0, 0.001, "Presence",
     {}, {}, true, false, nullptr},
    {kBlend,    "Blend",    "blend",    ParamKind::kContinuous, 0.0, 0.0, 10.0, 0.001, "Blend",
     {}, {}, true, false, nullptr},
    {kBypass,   "Bypass",   "bypass",   ParamKind::kTwoState,   0.0, 0.0,  1.0, 1.0,   "",
     {{0, "off"}, {1, "on"}}, {}, false, false,
     "Mirrors the footswitch contact; the footswitch on the panel bypasses."},
    {kQuality,  "Quality",  "quality",  ParamKind::kInteger,    0.0, 0.0,  1.0, 1.0,   "Quality",
     {}, {{0, "LO"}, {1, "HI"}}, true, true, nullptr},
};
// clang-format on

// The entry of a parameter index, or nullptr outside 0 to 8.
inline constexpr const ParamEntry* FindParamEntry(int index) {
  return index >= 0 && index < kNumParams ? &kParamTable[index] : nullptr;
}

// Every entry stands at its own index.
inline constexpr bool ParamTableInIndexOrder() {
  for (int i = 0; i < kNumParams; ++i) {
    if (kParamTable[i].index != i) return false;
  }
  return true;
}
static_assert(ParamTableInIndexOrder(), "the parameter table is in index order");
