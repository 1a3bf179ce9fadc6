// A growable block of bytes with little-endian writers and bounds-checked readers, used for the
// state blocks a host stores and hands back.
//
// Reads take a position and answer the position after the field, or kInvalidPos when the
// position was already invalid or the field does not fit in the rest of the block. Nothing is
// ever read outside the block, whatever the position or the sizes inside the data claim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteBlock {
 public:
  static constexpr int kInvalidPos = -1;

  void Clear() { mBytes.clear(); }
  int Size() const { return static_cast<int>(mBytes.size()); }
  const std::uint8_t* Data() const { return mBytes.data(); }

  // Replaces the contents with a copy of size bytes. Returns false (contents unchanged) for a
  // negative size or a null pointer with a non-zero size.
  bool Assign(const void* data, int size);

  void PutByte(std::uint8_t v) { mBytes.push_back(v); }
  void PutInt32(std::int32_t v);
  void PutDouble(double v);
  void PutBytes(const void* data, int size);

  // True when pos is valid and n bytes starting there lie inside the block.
  bool Fits(int pos, std::int64_t n) const;
  int GetByte(std::uint8_t* v, int pos) const;
  int GetInt32(std::int32_t* v, int pos) const;
  int GetDouble(double* v, int pos) const;

 private:
  std::vector<std::uint8_t> mBytes;
};
