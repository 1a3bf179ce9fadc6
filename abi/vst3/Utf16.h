// Text at the VST 3 boundary: UTF-16 code units in fixed arrays, always terminated.
#pragma once

#include <cstddef>
#include <string>

#include "Vst3Abi.h"

namespace vst3 {

// Copies 8-bit text into dest of capacity units: at most capacity - 1 of them, then a 0. Bytes
// above 127 become '?' (every text of ours is ASCII).
inline void CopyToUtf16(char16* dest, std::size_t capacity, const char* text) {
  if (!dest || capacity == 0) return;
  std::size_t n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) {
    const auto c = static_cast<unsigned char>(text[n]);
    dest[n] = c < 128 ? static_cast<char16>(c) : u'?';
  }
  dest[n] = 0;
}

// A host's UTF-16 text, read up to its terminator or limit units, as 8-bit text. False when a
// unit is not ASCII (no parameter text of ours has one).
inline bool Utf16ToAscii(const char16* text, std::size_t limit, std::string* out) {
  out->clear();
  if (!text) return false;
  for (std::size_t i = 0; i < limit && text[i]; ++i) {
    if (text[i] >= 128) return false;
    out->push_back(static_cast<char>(text[i]));
  }
  return true;
}

}  // namespace vst3
