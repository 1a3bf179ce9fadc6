/*
 * Writes numbers as bytes, lowest first, and rebuilds them by shifting, so the stored form doesn't
 * depend on the machine's byte order; the readers check Fits first and leave the output untouched
 * on failure.
 */
#include "ByteBlock.h"

#include <cstring>

bool ByteBlock::Assign(const void* data, int size) {
  if (size < 0 || (!data && size > 0)) return false;
  // A host often hands back the very block it got from us, so the source may lie inside this
  // buffer: copy into fresh storage first.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // If this allocation throws, the block still has its old contents, since only the swap changes
  // it.
  std::vector<std::uint8_t> copy(bytes, bytes + size);
  mBytes.swap(copy);
  return true;
}

void ByteBlock::PutInt32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // 258 goes out as 2, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) PutByte(static_cast<std::uint8_t>(u >> shift));
}

void ByteBlock::PutDouble(double v) {
  std::uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  for (int shift = 0; shift < 64; shift += 8) PutByte(static_cast<std::uint8_t>(u >> shift));
}

void ByteBlock::PutBytes(const void* data, int size) {
  if (!data || size <= 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
}

bool ByteBlock::Fits(int pos, std::int64_t n) const {
  // Subtracting avoids the overflow pos + n could hit: with 10 bytes and pos 8, n = 2 fits and 3
  // doesn't.
  return pos >= 0 && n >= 0 && n <= static_cast<std::int64_t>(mBytes.size()) - pos;
}

int ByteBlock::GetByte(std::uint8_t* v, int pos) const {
  if (!Fits(pos, 1)) return kInvalidPos;
  *v = mBytes[static_cast<std::size_t>(pos)];
  return pos + 1;
}

int ByteBlock::GetInt32(std::int32_t* v, int pos) const {
  if (!Fits(pos, 4)) return kInvalidPos;
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | mBytes[static_cast<std::size_t>(pos + i)];
  *v = static_cast<std::int32_t>(u);
  return pos + 4;
}

int ByteBlock::GetDouble(double* v, int pos) const {
  if (!Fits(pos, 8)) return kInvalidPos;
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | mBytes[static_cast<std::size_t>(pos + i)];
  // Copies the bit pattern, so no numeric conversion alters what PutDouble stored.
  std::memcpy(v, &u, sizeof u);
  return pos + 8;
}
