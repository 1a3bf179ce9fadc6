#include "IParam.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

}  // namespace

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
  mValue = defaultVal;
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
  if (value < mMin) value = mMin;
  if (value > mMax) value = mMax;
  mValue = value;
}

double IParam::ToNormalized(double plainValue) const {
  if (plainValue < mMin) plainValue = mMin;
  if (plainValue > mMax) plainValue = mMax;
  return (plainValue - mMin) / (mMax - mMin);
}

double IParam::FromNormalized(double normalizedValue) const {
  // A host may send values below 0; they are taken as 0 so the value never falls below min.
  if (!(normalizedValue > 0.0)) normalizedValue = 0.0;
  double value = mMin + normalizedValue * (mMax - mMin);
  if (mType == kTypeBool || mType == kTypeInt) {
    value = std::floor(value / mStep + 0.5) * mStep;
  }
  if (value > mMax) value = mMax;
  return value;
}

void IParam::SetNormalized(double normalizedValue) { mValue = FromNormalized(normalizedValue); }

void IParam::SetDisplayText(int value, const char* text) {
  for (auto& entry : mDisplayTexts) {
    if (entry.value == value) {
      entry.text = text ? text : "";
      return;
    }
  }
  mDisplayTexts.push_back({value, text ? text : ""});
}

const char* IParam::DisplayText(int value) const {
  for (const auto& entry : mDisplayTexts) {
    if (entry.value == value) return entry.text.c_str();
  }
  return nullptr;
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
  if (IntegerPart(mValue, &whole)) {
    const char* text = DisplayText(whole);
    if (text && *text) return "";
  }
  return mLabel.c_str();
}

bool IParam::TextToValue(const char* text, double* value) const {
  if (!text || !value) return false;
  if (!mDisplayTexts.empty()) {
    for (const auto& entry : mDisplayTexts) {
      if (entry.text == text) {
        *value = entry.value;
        return true;
      }
    }
    return false;
  }
  *value = numtext::ParseDecimal(text);
  return true;
}

namespace numtext {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of text after blanks: one optional sign, digits with an
// optional point (or a point and digits) and an optional exponent. No hexadecimal, no "inf" or
// "nan". Sets *end past the number (to text when there is none) and answers how it read.
Reading ScanDecimal(const char* text, double* value, const char** end) {
  const char* p = text;
  *value = 0.0;
  *end = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The number proper must begin with a digit or a point and a digit; a second sign, a letter
  // or a blank here means there is no number.
  if (!(IsDigit(*p) || (*p == '.' && IsDigit(p[1])))) return Reading::kNoNumber;
  double v = 0.0;
  const auto result = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
  Reading reading = Reading::kNumber;
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched when out of range; read as strtod would: huge or tiny.
    reading = Reading::kOutOfRange;
    v = std::numeric_limits<double>::infinity();
    for (const char* q = p; q < result.ptr; ++q) {
      if (*q == 'e' || *q == 'E') {
        if (q + 1 < result.ptr && q[1] == '-') v = 0.0;
        break;
      }
    }
  } else if (result.ec != std::errc()) {
    return Reading::kNoNumber;
  }
  *end = result.ptr;
  // A negative zero reads as zero, so that it shows as 0.000.
  *value = v == 0.0 ? 0.0 : (negative ? -v : v);
  return reading;
}

}  // namespace

double ParseDecimal(const char* text) {
  if (!text) return 0.0;
  double v = 0.0;
  const char* end = text;
  ScanDecimal(text, &v, &end);
  return v;
}

Reading ReadDecimal(const char* text, double* value) {
  double v = 0.0;
  const char* end = text;
  if (!text) return Reading::kNoNumber;
  const Reading reading = ScanDecimal(text, &v, &end);
  if (reading == Reading::kNoNumber) return reading;
  while (IsBlank(*end)) ++end;
  if (*end != '\0') return Reading::kNoNumber;
  if (value) *value = v;
  return reading;
}

std::string FormatFixed(double v, int precision) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, precision);
  if (result.ec != std::errc()) return "0";
  std::string text(buf, result.ptr);
  // A value that rounds to zero shows no sign: -0.0001 is 0.000.
  if (!text.empty() && text[0] == '-' &&
      text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace numtext
