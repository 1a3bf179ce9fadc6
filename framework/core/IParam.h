// One plug-in parameter: its kind, range, step, unit label, display texts and current plain
// value, with the conversions between plain values, normalised values and text.
//
// Plain values live inside the plug-in; normalised values in [0, 1] are what the host and the
// editor's controls speak. The mapping is linear over the range, for every parameter.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "NumberText.h"

class IParam {
 public:
  enum EParamType { kTypeNone, kTypeDouble, kTypeBool, kTypeInt };

  IParam() = default;
  // A copy takes the other's value as it stands.
  IParam(const IParam& other);
  IParam& operator=(const IParam& other);

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "");
  // Two states 0 and 1, shown as "off" and "on".
  void InitBool(const char* name, bool defaultVal, const char* label = "");
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "");

  // The value is one atomic double: a host's audio thread may set it (a parameter change inside
  // a block) while its other threads read it, and every reading is a whole value.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  // The plain value as the parameter takes it (Constrained). A NaN changes nothing.
  void Set(double value);
  // A plain value limited to [min, max]. A stepped parameter (two-state, integer) takes a value
  // between two steps as the upper one, the step it runs as: a switch that is not fully off is
  // on, so what hosts read back, what the display shows and what runs agree. Continuous values
  // keep every digit.
  double Constrained(double value) const;
  bool Stepped() const { return mType == kTypeBool || mType == kTypeInt; }
  // The plain value from a normalised one: linear map, step rounding for the two-state and
  // integer kinds, capped at max. A value below 0 is taken as 0.
  void SetNormalized(double normalizedValue);
  double GetNormalized() const { return ToNormalized(Value()); }
  double ToNormalized(double plainValue) const;
  double FromNormalized(double normalizedValue) const;
  // The point of the range a normalised value names, min + x·(max − min), neither rounded to
  // a step nor limited: the linear map that FromNormalized and the display of any normalised
  // value share.
  double PlainAt(double normalizedValue) const { return mMin + normalizedValue * (mMax - mMin); }

  // Display string of a plain value: its display text, else "%d" of its integer part at
  // precision 0, else "%.*f". Always "." as the decimal point.
  std::string DisplayString(double plainValue) const;
  std::string DisplayString() const { return DisplayString(Value()); }
  // The unit label, or "" while the current value has a non-empty display text.
  const char* LabelForHost() const;
  // The unit for a host format with a unit field of its own: the label, or "" where the label
  // would only repeat the name.
  const char* Unit() const;
  // Text to plain value: an exact display text or list text, else, for a parameter without
  // display texts, the decimal number the text begins with (numtext::ReadLeadingDecimal; "." as
  // the decimal point, a unit or blanks after it ignored). Returns false, *value untouched, for
  // a text that is none of these ("", "abc", "nan", "--5"). The result is not limited.
  bool TextToValue(const char* text, double* value) const;

  void SetDisplayText(int value, const char* text);
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // The display text defined for an integer value, or nullptr.
  const char* DisplayText(int value) const;
  // The name of a switch position (the panel's name for it), for a host that lists a switch's
  // positions by name; nullptr where none is defined. It changes no display string.
  void SetPositionText(int value, const char* text);
  const char* PositionText(int value) const;
  // What a host that lists a stepped parameter's steps shows for a plain value: its position
  // text, else its display string.
  std::string ListString(double plainValue) const;
  // Whether every step has a name of its own, a display text or a position text.
  bool NamesItsSteps() const {
    return Stepped() && (!mDisplayTexts.empty() || !mPositionTexts.empty());
  }

  EParamType Type() const { return mType; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  double GetDefault() const { return mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  int GetPrecision() const { return mPrecision; }
  // Whether a host may record and play back the parameter as automation (by default it may).
  bool CanAutomate() const { return mCanAutomate; }
  void SetCanAutomate(bool canAutomate) { mCanAutomate = canAutomate; }

 private:
  void Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal,
            double step, const char* label);

  struct DisplayTextEntry {
    int value;
    std::string text;
  };

  EParamType mType = kTypeNone;
  std::string mName;
  std::string mLabel;
  std::atomic<double> mValue{0.0};
  double mDefault = 0.0;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  int mPrecision = 0;
  bool mCanAutomate = true;
  std::vector<DisplayTextEntry> mDisplayTexts;
  std::vector<DisplayTextEntry> mPositionTexts;
};
