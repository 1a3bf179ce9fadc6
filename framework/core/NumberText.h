// Number texts of the parameters, independent of the process locale: the decimal number a typed
// text holds, and fixed-point display strings.
#pragma once

#include <string>

// Locale-independent number conversions used by the parameter texts.
//
// A decimal number is one optional sign, then digits with an optional point (or a point and
// digits), then an optional exponent: "7", "-3.5", ".25", "1e-3". Hexadecimal, "inf", "nan" and
// a second sign are no numbers.
namespace numtext {
enum class Reading {
  kNumber,
  kNoNumber,
  kOutOfRange,  // a decimal number beyond a double: huge reads as infinity, tiny as 0
};
// The decimal number at the start of text, after blanks; what follows it (a unit such as "dB",
// blanks) is ignored. *value is set unless the answer is kNoNumber: a text that begins with no
// number (an empty one, "abc", "--5", "0x5") reads as none, never as 0. Negative zero reads as 0.
Reading ReadLeadingDecimal(const char* text, double* value);
// The whole text as one decimal number, blanks allowed around it. *value is set (to what
// ReadLeadingDecimal reads) unless the answer is kNoNumber.
Reading ReadDecimal(const char* text, double* value);
// "%.*f" of v with "." as the decimal point; a value that rounds to zero shows no sign.
std::string FormatFixed(double v, int precision);
}  // namespace numtext
