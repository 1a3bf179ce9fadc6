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
  // Whether size bytes at data are a program block exactly as Write builds one for this plug-in
  // (its header, this version, every value). A format that must refuse anything else asks this
  // before anything is applied; Read itself takes whatever fits.
  virtual bool IsExactProgram(const IPlugBase& plug, const unsigned char* data, int size) const = 0;
  // The size of the program block Write builds for this plug-in.
  virtual int ProgramBytes(const IPlugBase& plug) const = 0;
};
