#include "IParam.h"

#include <cmath>
#include <limits>

namespace {

// Number of decimals shown for a step: one more for every factor of ten the step needs to
// become whole, at most six.
int PrecisionForStep(double step) {
  int precision = 0;
  while (step != std::floor(step) && precision < 6) {
    ++precision;
    step *= 10.0;
  }
  return precision;
}

// The integer part of v, truncated toward zero, if it fits an int.
bool IntegerPart(double v, int* out) {
  if (!(v > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
        v < static_cast<double>(std::numeric_limits<int>::max()) + 1.0)) {
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

// Sets the text of value in a list of texts, adding it when the value has none.
template <typename Entry>
void PutText(std::vector<Entry>& texts, int value, const char* text) {
  for (auto& entry : texts) {
    if (entry.value == value) {
      entry.text = text ? text : "";
      return;
    }
  }
  texts.push_back({value, text ? text : ""});
}

// The text of value in a list of texts, or nullptr.
template <typename Entry>
const char* FindText(const std::vector<Entry>& texts, int value) {
  for (const auto& entry : texts) {
    if (entry.value == value) return entry.text.c_str();
  }
  return nullptr;
}

// The value whose text is exactly text, if the list holds one.
template <typename Entry>
bool FindValue(const std::vector<Entry>& texts, const char* text, double* value) {
  for (const auto& entry : texts) {
    if (entry.text == text) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

}  // namespace

IParam::IParam(const IParam& other) { *this = other; }

IParam& IParam::operator=(const IParam& other) {
  if (this == &other) return *this;
  mType = other.mType;
  mName = other.mName;
  mLabel = other.mLabel;
  mValue.store(other.Value(), std::memory_order_relaxed);
  mDefault = other.mDefault;
  mMin = other.mMin;
  mMax = other.mMax;
  mStep = other.mStep;
  mPrecision = other.mPrecision;
  mCanAutomate = other.mCanAutomate;
  mDisplayTexts = other.mDisplayTexts;
  mPositionTexts = other.mPositionTexts;
  return *this;
}

void IParam::Init(EParamType type, const char* name, double defaultVal, double minVal,
                  double maxVal, double step, const char* label) {
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mMin = minVal;
  mMax = maxVal < minVal + step ? minVal + step : maxVal;
  mStep = step;
  mDefault = defaultVal;
  mPrecision = PrecisionForStep(step);
  mDisplayTexts.clear();
  mPositionTexts.clear();
  mCanAutomate = true;
  mValue.store(defaultVal, std::memory_order_relaxed);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, label);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label) {
  Init(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label);
  SetDisplayText(0, "off");
  SetDisplayText(1, "on");
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label) {
  Init(kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label);
}

void IParam::Set(double value) {
  // A NaN (from a corrupt state block or the text "nan") has no place in the range: refused.
  if (value != value) return;
  mValue.store(Constrained(value), std::memory_order_relaxed);
}

double IParam::Constrained(double value) const {
  if (value < mMin) value = mMin;
  if (value > mMax) value = mMax;
  if (Stepped()) {
    value = mMin + std::ceil((value - mMin) / mStep) * mStep;
    if (value > mMax) value = mMax;
  }
  return value;
}

double IParam::ToNormalized(double plainValue) const {
  if (plainValue < mMin) plainValue = mMin;
  if (plainValue > mMax) plainValue = mMax;
  return (plainValue - mMin) / (mMax - mMin);
}

double IParam::FromNormalized(double normalizedValue) const {
  // A host may send values below 0; they are taken as 0 so the value never falls below min.
  if (!(normalizedValue > 0.0)) normalizedValue = 0.0;
  double value = PlainAt(normalizedValue);
  if (Stepped()) value = std::floor(value / mStep + 0.5) * mStep;
  if (value > mMax) value = mMax;
  return value;
}

void IParam::SetNormalized(double normalizedValue) {
  mValue.store(FromNormalized(normalizedValue), std::memory_order_relaxed);
}

void IParam::SetDisplayText(int value, const char* text) { PutText(mDisplayTexts, value, text); }

const char* IParam::DisplayText(int value) const { return FindText(mDisplayTexts, value); }

void IParam::SetPositionText(int value, const char* text) { PutText(mPositionTexts, value, text); }

const char* IParam::PositionText(int value) const { return FindText(mPositionTexts, value); }

std::string IParam::ListString(double plainValue) const {
  int whole = 0;
  if (IntegerPart(plainValue, &whole)) {
    const char* text = FindText(mPositionTexts, whole);
    if (text && *text) return text;
  }
  return DisplayString(plainValue);
}

std::string IParam::DisplayString(double plainValue) const {
  int whole = 0;
  const bool hasWhole = IntegerPart(plainValue, &whole);
  if (hasWhole) {
    const char* text = DisplayText(whole);
    if (text && *text) return text;
    if (mPrecision == 0) return std::to_string(whole);
  }
  return numtext::FormatFixed(plainValue, mPrecision);
}

const char* IParam::LabelForHost() const {
  int whole = 0;
  if (IntegerPart(Value(), &whole)) {
    const char* text = DisplayText(whole);
    if (text && *text) return "";
  }
  return mLabel.c_str();
}

const char* IParam::Unit() const { return mLabel == mName ? "" : mLabel.c_str(); }

bool IParam::TextToValue(const char* text, double* value) const {
  if (!text || !value) return false;
  if (FindValue(mDisplayTexts, text, value) || FindValue(mPositionTexts, text, value)) return true;
  // A parameter shown by its texts takes only those.
  if (!mDisplayTexts.empty()) return false;
  return numtext::ReadLeadingDecimal(text, value) != numtext::Reading::kNoNumber;
}
