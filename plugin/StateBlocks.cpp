#include "StateBlocks.h"

#include <string>

#include "ByteBlock.h"
#include "IPlugBase.h"

namespace {

constexpr int kMaxValues = 64;  // more parameters than any list of ours holds

// The values a list carries for this plug-in: one per parameter, at most kMaxValues.
int ValueCount(const IPlugBase& plug) {
  return plug.NParams() < kMaxValues ? plug.NParams() : kMaxValues;
}

void WriteHeader(ByteBlock& block) {
  block.PutInt32(StateBlocks::kMagic);
  block.PutInt32(StateBlocks::kVersion);
}

std::int32_t LittleEndianInt32(const unsigned char* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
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

int StateBlocks::ReadValues(const ByteBlock& block, int pos, int maxCount, double* values,
                            int* count) {
  *count = 0;
  while (pos != ByteBlock::kInvalidPos && *count < maxCount) {
    pos = block.GetDouble(&values[*count], pos);
    if (pos != ByteBlock::kInvalidPos) ++*count;
  }
  return pos;
}

int StateBlocks::ReadValueList(IPlugBase& plug, const ByteBlock& block, int pos) {
  double values[kMaxValues];
  int count = 0;
  pos = ReadValues(block, pos, ValueCount(plug), values, &count);
  plug.ApplyParamValues(values, count);
  return pos;
}

int StateBlocks::ReadBank(IPlugBase& plug, const ByteBlock& block, int pos) {
  // The live values as each record read whole or in part would leave them: a value a
  // parameter refuses (NaN) keeps the one before.
  const int nParams = ValueCount(plug);
  double live[kMaxValues];
  for (int i = 0; i < nParams; ++i) live[i] = plug.GetParam(i)->Value();
  bool anyRead = false;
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
      double values[kMaxValues];
      int count = 0;
      pos = ReadValues(block, pos, nParams, values, &count);
      for (int i = 0; i < count; ++i) {
        if (values[i] == values[i]) live[i] = plug.GetParam(i)->Constrained(values[i]);
      }
      anyRead = true;
      if (pos > 0) plug.SetPresetValues(p, live, nParams);
    }
  }
  // An uninitialised current slot takes the live values as the selection finds them, so they
  // are what the records brought; an initialised one brings its own.
  const int current = plug.GetCurrentPresetIdx();
  if (anyRead && !plug.IsPresetInitialized(current)) plug.ApplyParamValues(live, nParams);
  plug.RestorePreset(current);
  return pos;
}

int StateBlocks::ProgramBytes(const IPlugBase& plug) const {
  return kHeaderBytes + 8 * plug.NParams();
}

bool StateBlocks::IsExactProgram(const IPlugBase& plug, const unsigned char* data, int size) const {
  return data && plug.NParams() <= kMaxValues && size == ProgramBytes(plug) &&
         LittleEndianInt32(data) == kMagic && LittleEndianInt32(data + 4) == kVersion;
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
