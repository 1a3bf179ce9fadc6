// The VARNO DURNEL parameters as the command-line tools set them: names, ranges and defaults in
// the parameters' own units from the parameter table (ParamTable.h), and the check of a typed
// value against them.
#pragma once

#include <string>
#include <vector>

namespace render {

struct KnobOption {
  const char* flag;   // "--drive", or nullptr for a parameter without its own option
  const char* param;  // the plug-in's parameter name, "Drive"
  double min;
  double max;
  double def;  // the plug-in's default
  bool whole;  // only whole numbers (the Quality switch)
};
// The plug-in's parameters with their ranges, in index order.
const std::vector<KnobOption>& KnobOptions();
// The entry for a parameter name (any case), or nullptr.
const KnobOption* FindKnob(const std::string& param);

// "0 to 10", or "0 or 1" for a whole-number switch.
std::string RangeText(double min, double max, bool whole);

// Why a typed value is refused, or "" when it is taken. A value is taken when the whole text,
// blanks around it allowed, is one decimal number as the plug-in's text entry reads it (so it
// reaches the plug-in as that number) and lies inside the range.
std::string ValueTextProblem(const std::string& text, double min, double max, bool whole);
inline std::string ValueTextProblem(const std::string& text, const KnobOption& knob) {
  return ValueTextProblem(text, knob.min, knob.max, knob.whole);
}

}  // namespace render
