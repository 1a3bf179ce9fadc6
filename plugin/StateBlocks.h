// The two state blocks of VARNO DURNEL, as a host stores them through effGetChunk and hands them
// back through effSetChunk. All integers are 32-bit little-endian, all values little-endian
// IEEE 754 doubles, with no gaps:
//
//   header      magic 0x70666674 ("pfft" byte-reversed), version 0x00010000      8 bytes
//   value list  the nine plain values, Input .. Quality, in index order           72 bytes
//   program     header + value list of the live values                            80 bytes
//   bank        header + per slot: name length L, L name bytes (no terminator),
//               initialised flag (1 byte), the slot's value list when the flag is 1
//
// Reading never leaves the block: a field that does not fit, a negative name length or one that
// runs past the end stops the read there and the call reports failure. Names longer than the
// slot holds are cut.
#pragma once

#include <cstdint>

#include "IStateBlocks.h"

class StateBlocks final : public IStateBlocks {
 public:
  static constexpr std::int32_t kMagic = 0x70666674;
  static constexpr std::int32_t kVersion = 0x00010000;
  static constexpr int kHeaderBytes = 8;

  // The one shared, stateless instance.
  static const StateBlocks& Get();

  bool Write(IPlugBase& plug, bool bank, ByteBlock& block) const override;
  bool Read(IPlugBase& plug, bool bank, const ByteBlock& block) const override;
  bool IsExactProgram(const IPlugBase& plug, const unsigned char* data, int size) const override;
  int ProgramBytes(const IPlugBase& plug) const override;

  // A value list from pos: every value that fits becomes its parameter's plain value, then
  // OnParamChange runs for all of them. Answers the position after the list, or
  // ByteBlock::kInvalidPos when it was cut (or pos was invalid already).
  static int ReadValueList(IPlugBase& plug, const ByteBlock& block, int pos);
  // The slot records from pos, then the current slot is selected again. Answers the position
  // after the last slot, or ByteBlock::kInvalidPos when a record was cut. The records go into
  // the slots without touching the live values, each value limited as its parameter limits it;
  // the live values change once, by that selection (one OnParamChange per parameter, one
  // restart), and end as they would had every record been applied in turn.
  static int ReadBank(IPlugBase& plug, const ByteBlock& block, int pos);

 private:
  // Up to maxCount doubles from pos into values; *count says how many fitted. Answers the
  // position after them, or ByteBlock::kInvalidPos at a cut.
  static int ReadValues(const ByteBlock& block, int pos, int maxCount, double* values, int* count);
};
