#include "NumberText.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace numtext {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of text after blanks: one optional sign, digits with an
// optional point (or a point and digits) and an optional exponent. No hexadecimal, no "inf" or
// "nan" ("0x5" is no 0 followed by a unit). Sets *end past the number (to text when there is
// none) and answers how it read.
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
  } else if (result.ec != std::errc() ||
             (*p == '0' && result.ptr == p + 1 && (*result.ptr == 'x' || *result.ptr == 'X'))) {
    return Reading::kNoNumber;
  }
  *end = result.ptr;
  // A negative zero reads as zero, so that it shows as 0.000.
  *value = v == 0.0 ? 0.0 : (negative ? -v : v);
  return reading;
}

}  // namespace

Reading ReadLeadingDecimal(const char* text, double* value) {
  if (!text) return Reading::kNoNumber;
  double v = 0.0;
  const char* end = text;
  const Reading reading = ScanDecimal(text, &v, &end);
  if (reading != Reading::kNoNumber && value) *value = v;
  return reading;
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
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace numtext
