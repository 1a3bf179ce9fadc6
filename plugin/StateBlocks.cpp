/*
 * Turns the plug-in's parameter values and program slots into bytes and back. Both block kinds
 * open with a magic number and a version; a program block then holds the live values, a bank block
 * one record per slot. Reading passes every value list through the live parameters, and the slots
 * are filled from there.
 */
#include "StateBlocks.h"

#include <string>

#include "ByteBlock.h"
#include "IPlugBase.h"

namespace {

constexpr int kMaxValues = 64;  // more parameters than any list of ours holds

void WriteHeader(ByteBlock& block) {
  block.PutInt32(StateBlocks::kMagic);
  block.PutInt32(StateBlocks::kVersion);
}

void WriteValues(ByteBlock& block, const double* values, int count) {
  for (int i = 0; i < count; ++i) block.PutDouble(values[i]);
}

}  // namespace

const StateBlocks& StateBlocks::Get() {
  static const StateBlocks blocks;
  return blocks;
}

bool StateBlocks::Write(IPlugBase& plug, bool bank, ByteBlock& block) const {
  WriteHeader(block);
  const int nParams = plug.NParams();
  if (!bank) {
    for (int i = 0; i < nParams; ++i) block.PutDouble(plug.GetParam(i)->Value());
    return true;
  }
  // The bank carries what the host hears now: the live values go into the current slot first.
  plug.StorePresetValues(plug.GetCurrentPresetIdx());
  for (int p = 0; p < plug.NPresets(); ++p) {
    const std::string name = plug.GetPresetName(p);
    // The name goes out as its length and then its bytes, with no terminator. A slot that was
    // never initialized ends after its 0 flag, with no values.
    block.PutInt32(static_cast<std::int32_t>(name.size()));
    block.PutBytes(name.data(), static_cast<int>(name.size()));
    const bool initialized = plug.IsPresetInitialized(p);
    block.PutByte(initialized ? 1 : 0);
    if (initialized) WriteValues(block, plug.GetPresetValues(p), nParams);
  }
  return true;
}

int StateBlocks::ReadValueList(IPlugBase& plug, const ByteBlock& block, int pos) {
  double values[kMaxValues];
  int count = 0;
  const int nParams = plug.NParams() < kMaxValues ? plug.NParams() : kMaxValues;
  while (pos != ByteBlock::kInvalidPos && count < nParams) {
    pos = block.GetDouble(&values[count], pos);
    if (pos != ByteBlock::kInvalidPos) ++count;
  }
  // A short list still counts for what it holds: with 7 of 9 values present, 7 are applied and the
  // returned position is invalid, so Read answers false.
  plug.ApplyParamValues(values, count);
  return pos;
}

int StateBlocks::ReadBank(IPlugBase& plug, const ByteBlock& block, int pos) {
  for (int p = 0; p < plug.NPresets() && pos != ByteBlock::kInvalidPos; ++p) {
    std::int32_t length = 0;
    pos = block.GetInt32(&length, pos);
    // A negative length or a name running past the end is refused; the slot keeps its name.
    if (pos == ByteBlock::kInvalidPos || !block.Fits(pos, length)) {
      pos = ByteBlock::kInvalidPos;
      break;
    }
    plug.SetPresetName(p, reinterpret_cast<const char*>(block.Data() + pos),
                       static_cast<std::size_t>(length));
    pos += length;
    std::uint8_t flag = 0;
    pos = block.GetByte(&flag, pos);
    if (pos == ByteBlock::kInvalidPos) break;
    plug.SetPresetInitialized(p, flag != 0);
    if (flag != 0) {
      // The list lands in the live parameters, and StorePresetValues copies them into slot p.
      pos = ReadValueList(plug, block, pos);
      if (pos > 0) plug.StorePresetValues(p);
    }
  }
  // The loop has overwritten the live values with those of other slots, so the current program is
  // loaded again, also after a broken block.
  plug.RestorePreset(plug.GetCurrentPresetIdx());
  return pos;
}

bool StateBlocks::Read(IPlugBase& plug, bool bank, const ByteBlock& block) const {
  int pos = 0;
  std::int32_t version = 0;
  std::int32_t magic = 0;
  // Without the magic number pos stays 0 and version 0, so the block is read from its first byte
  // as a bare list of doubles, even when the host calls it a bank.
  if (block.GetInt32(&magic, 0) != ByteBlock::kInvalidPos && magic == kMagic) {
    pos = block.GetInt32(&version, 4);
    if (pos == ByteBlock::kInvalidPos) version = 0;
  }
  if (bank && version >= kVersion) {
    pos = ReadBank(plug, block, pos);
  } else {
    pos = ReadValueList(plug, block, pos);
    plug.StorePresetValues(plug.GetCurrentPresetIdx());
  }
  return pos != ByteBlock::kInvalidPos;
}
