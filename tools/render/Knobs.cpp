/*
 * Builds one list of knobs from the parameter table on first use and checks typed values against a
 * knob's range. The list never changes once built, so the pointers FindKnob returns into it stay
 * good for the rest of the run.
 */
#include "Knobs.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "NumberText.h"
#include "ParamTable.h"

namespace render {

const std::vector<KnobOption>& KnobOptions() {
  // "--drive" for every parameter a host may automate: Bypass, the footswitch's contact, moves
  // no sound and has no option.
  static const std::vector<std::string> flags = [] {
    std::vector<std::string> all;
    for (const ParamEntry& entry : kParamTable) all.push_back(std::string("--") + entry.symbol);
    return all;
  }();
  // The flag texts must be complete before this list is built: it stores pointers into those
  // strings, and a vector that still grew could move them. Looking them up by entry.index relies
  // on the table being in index order.
  static const std::vector<KnobOption> knobs = [] {
    std::vector<KnobOption> all;
    for (const ParamEntry& entry : kParamTable) {
      all.push_back({entry.automatable ? flags[entry.index].c_str() : nullptr, entry.name,
                     entry.min, entry.max, entry.defaultValue,
                     entry.kind != ParamKind::kContinuous});
    }
    return all;
  }();
  return knobs;
}

const KnobOption* FindKnob(const std::string& param) {
  for (const KnobOption& knob : KnobOptions()) {
    const std::string name = knob.param;
    // Equal lengths are required first, so the loop can index both names with one counter.
    if (name.size() != param.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) ==
             std::tolower(static_cast<unsigned char>(param[i]));
    }
    if (same) return &knob;
  }
  return nullptr;
}

std::string RangeText(double min, double max, bool whole) {
  char text[64];
  std::snprintf(text, sizeof text, whole ? "%g or %g" : "%g to %g", min, max);
  return text;
}

std::string ValueTextProblem(const std::string& text, double min, double max, bool whole) {
  double v = 0.0;
  switch (numtext::ReadDecimal(text.c_str(), &v)) {
    case numtext::Reading::kNoNumber:
      return "value '" + text + "' is not a number";
    case numtext::Reading::kOutOfRange:
      return "value " + text + " is out of range: " + RangeText(min, max, whole);
    case numtext::Reading::kNumber:
      break;
  }
  if (v < min || v > max) return "value " + text + " lies outside " + RangeText(min, max, whole);
  // Reached only by values inside the range: for a switch from 0 to 1, 0.5 passes the line above
  // and is refused here as "not 0 or 1".
  if (whole && v != std::floor(v)) return "value " + text + " is not " + RangeText(min, max, whole);
  return "";
}

}  // namespace render
