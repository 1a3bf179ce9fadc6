// The layouts of a plug-in's state blocks. The base keeps the two block buffers and the program
// slots; the plug-in supplies one of these to turn them into bytes and back.
#pragma once

class ByteBlock;
class IPlugBase;

class IStateBlocks {
 public:
  virtual ~IStateBlocks() = default;
  // Appends a bank block (all program slots) or a program block (the live values) to the empty
  // block. False when nothing could be built. Called under the plug-in's lock.
  virtual bool Write(IPlugBase& plug, bool bank, ByteBlock& block) const = 0;
  // Applies a block the host hands back (already copied into the instance's buffer). True when
  // it was read whole. Called under the plug-in's lock.
  virtual bool Read(IPlugBase& plug, bool bank, const ByteBlock& block) const = 0;
};
