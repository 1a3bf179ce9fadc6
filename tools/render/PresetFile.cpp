/*
 * Converts between an instance's state and the bytes of a preset file. Loading picks the format
 * from the file's name, reads the whole file and walks it with a bounds-checked cursor: head,
 * identity check, then a parameter list or an opaque chunk handed to the instance. Saving appends
 * the same fields in the same order and fills in a record's size once its length is known. Both
 * directions must stay in step, since a field is known only by its position.
 */
#include "PresetFile.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Files.h"

namespace render {

namespace {

constexpr vst::int32 kChunkMagic = vst::FourCC('C', 'c', 'n', 'K');
constexpr vst::int32 kProgramParams = vst::FourCC('F', 'x', 'C', 'k');
constexpr vst::int32 kProgramChunk = vst::FourCC('F', 'P', 'C', 'h');
constexpr vst::int32 kBankParams = vst::FourCC('F', 'x', 'B', 'k');
constexpr vst::int32 kBankChunk = vst::FourCC('F', 'B', 'C', 'h');

// A program record's head is 56 bytes up to its parameters or chunk size, the last field being
// the program name; a bank's head is 156 bytes, ending in 128 reserved bytes (from format
// version 2 on, the first four hold the current program).
constexpr std::size_t kProgramNameSize = 28;
// Six head fields of 4 bytes make 24; a parameter count and the 28-byte name bring a program to
// 56, a program count and these 128 bytes bring a bank to 156.
constexpr std::size_t kBankReserved = 128;

// The plug-in's own program block: 'pfft' stored little-endian, then a version and the nine
// plain values as doubles.
constexpr std::size_t kBinSize = 80;
constexpr std::uint8_t kBinMagic[4] = {0x74, 0x66, 0x66, 0x70};

// Big-endian reading with a clear message when the file ends early.
class Reader {
 public:
  // Keeps a reference to the bytes, not a copy: the vector must outlive the reader.
  Reader(const std::vector<std::uint8_t>& bytes, std::string path, std::size_t begin = 0)
      : mBytes(bytes), mPath(std::move(path)), mPos(begin) {}

  void Need(std::size_t count) const {
    // Subtracts from the size instead of adding to mPos, so a huge count cannot wrap round; the
    // first test keeps the subtraction from going below zero. With 100 bytes and mPos at 60, 40
    // more pass and 41 throw.
    if (count > mBytes.size() || mPos > mBytes.size() - count) {
      throw Error("state file " + Quoted(mPath) + " is truncated");
    }
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | mBytes[mPos++];
    return v;
  }
  vst::int32 I32() { return static_cast<vst::int32>(U32()); }
  float F32() { return std::bit_cast<float>(U32()); }
  std::string Name(std::size_t size) {
    Need(size);
    std::string name(reinterpret_cast<const char*>(mBytes.data() + mPos), size);
    // Cuts the name at its first zero byte; c_str() adds one of its own, so a completely filled
    // field keeps its full length. mPos still passes the whole field.
    name.resize(std::strlen(name.c_str()));
    mPos += size;
    return name;
  }
  std::vector<std::uint8_t> Bytes(std::size_t size) {
    Need(size);
    std::vector<std::uint8_t> out(mBytes.begin() + static_cast<std::ptrdiff_t>(mPos),
                                  mBytes.begin() + static_cast<std::ptrdiff_t>(mPos + size));
    mPos += size;
    return out;
  }
  void Skip(std::size_t size) {
    Need(size);
    mPos += size;
  }
  std::size_t Pos() const { return mPos; }

 private:
  const std::vector<std::uint8_t>& mBytes;
  std::string mPath;
  std::size_t mPos;
};

class Writer {
 public:
  void U32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      mBytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  void I32(vst::int32 v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Name(const std::string& name, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // The last byte is zero even for a long name: a 28-byte field holds at most 27 characters.
      mBytes.push_back(i + 1 < size && i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
  }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
  }
  void Zeros(std::size_t count) { mBytes.insert(mBytes.end(), count, 0); }
  // Fills in the 'CcnK' size field of the record that starts at `start`.
  void CloseRecord(std::size_t start) {
    // Leaves out the record's first 8 bytes, the magic and this field. A program with nine floats
    // takes 56 + 36 = 92 bytes, so 84 is stored. Call it only after the record's last byte.
    const auto size = static_cast<std::uint32_t>(mBytes.size() - start - 8);
    for (int i = 0; i < 4; ++i) {
      mBytes[start + 4 + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
  }
  std::size_t Size() const { return mBytes.size(); }
  std::vector<std::uint8_t> Take() { return std::move(mBytes); }

 private:
  std::vector<std::uint8_t> mBytes;
};

// The common head: 'CcnK', size, kind, format version, plug-in ID and version. Returns the
// kind; refuses a file of another plug-in.
vst::int32 ReadHead(Reader& in, PluginInstance& plugin, const std::string& path,
                    vst::int32* formatVersion) {
  if (in.U32() != static_cast<std::uint32_t>(kChunkMagic)) {
    throw Error("state file " + Quoted(path) + " is not a VST preset (no 'CcnK' magic)");
  }
  in.U32();  // size of the rest; the fields below tell how much is really there
  const vst::int32 kind = in.I32();
  *formatVersion = in.I32();
  const vst::int32 id = in.I32();
  in.I32();  // the plug-in version that wrote it
  if (id != plugin.UniqueID()) {
    throw Error("state file " + Quoted(path) + " belongs to plug-in " + FourCCText(id) +
                ", not to " + FourCCText(plugin.UniqueID()));
  }
  return kind;
}

// The body of an 'FxCk' program after its head: parameter count, name, normalised floats.
void ApplyProgramParams(Reader& in, PluginInstance& plugin, const std::string& path) {
  const vst::int32 count = in.I32();
  const std::string name = in.Name(kProgramNameSize);
  // A shorter list is accepted, and the parameters beyond it are not set. The check also has to
  // come before count is cast to an unsigned size.
  if (count < 0 || count > plugin.NumParams()) {
    throw Error("state file " + Quoted(path) + " holds " + std::to_string(count) +
                " parameters; the plug-in has " + std::to_string(plugin.NumParams()));
  }
  in.Need(static_cast<std::size_t>(count) * 4);
  std::vector<float> values;
  for (vst::int32 i = 0; i < count; ++i) {
    const float v = in.F32();
    // NaN fails both comparisons, so only isfinite catches it.
    if (!std::isfinite(v) || v < 0.0f || v > 1.0f) {
      throw Error("state file " + Quoted(path) + ": parameter " + std::to_string(i) +
                  " is not a normalised value");
    }
    values.push_back(v);
  }
  // A second loop, so that a bad value anywhere in the list throws before this program's first
  // parameter is changed.
  for (vst::int32 i = 0; i < count; ++i)
    plugin.SetParameter(i, values[static_cast<std::size_t>(i)]);
  if (!name.empty()) plugin.SetProgramName(name);
}

void ApplyChunk(Reader& in, PluginInstance& plugin, const std::string& path,
                vsthost::ChunkKind kind) {
  const vst::int32 size = in.I32();
  // Cast to size_t, a negative size would turn into a huge one and be reported as a truncated
  // file.
  if (size < 0) throw Error("state file " + Quoted(path) + " has a negative chunk size");
  const std::vector<std::uint8_t> chunk = in.Bytes(static_cast<std::size_t>(size));
  if (!plugin.SetChunk(kind, chunk)) {
    throw Error("state file " + Quoted(path) + " was refused by the plug-in");
  }
}

void LoadProgram(Reader& in, PluginInstance& plugin, const std::string& path) {
  vst::int32 version = 0;
  const vst::int32 kind = ReadHead(in, plugin, path, &version);
  if (kind == kProgramParams) {
    ApplyProgramParams(in, plugin, path);
  } else if (kind == kProgramChunk) {
    in.I32();  // parameter count, unused by the chunk form
    const std::string name = in.Name(kProgramNameSize);
    ApplyChunk(in, plugin, path, vsthost::kProgram);
    // Comes after the chunk, so that the name from the file's head is the one set last; an empty
    // name sets nothing.
    if (!name.empty()) plugin.SetProgramName(name);
  } else {
    throw Error("state file " + Quoted(path) + " is not a program preset (kind " +
                FourCCText(kind) + ")");
  }
}

void LoadBank(Reader& in, PluginInstance& plugin, const std::string& path) {
  vst::int32 version = 0;
  const vst::int32 kind = ReadHead(in, plugin, path, &version);
  const vst::int32 programs = in.I32();
  // Checks the reserved block as a whole, however it is split below: 4 + 124 bytes from version 2
  // on, 128 before. Either way the cursor ends at byte 156.
  in.Need(kBankReserved);
  const vst::int32 current = version >= 2 ? in.I32() : 0;
  in.Skip(version >= 2 ? kBankReserved - 4 : kBankReserved);
  if (kind == kBankChunk) {
    ApplyChunk(in, plugin, path, vsthost::kBank);
    return;
  }
  if (kind != kBankParams) {
    throw Error("state file " + Quoted(path) + " is not a bank (kind " + FourCCText(kind) + ")");
  }
  // Only the parameter form gets here; for a chunk bank the program count is read but not used.
  if (programs < 0 || programs > plugin.NumPrograms()) {
    throw Error("state file " + Quoted(path) + " holds " + std::to_string(programs) +
                " programs; the plug-in has " + std::to_string(plugin.NumPrograms()));
  }
  const int before = plugin.CurrentProgram();
  for (vst::int32 p = 0; p < programs; ++p) {
    // Parameters go to the selected program, hence the switch before each record. Programs of the
    // plug-in beyond the file's count are not visited.
    if (plugin.CurrentProgram() != p) plugin.SelectProgram(p);
    vst::int32 programVersion = 0;
    // A nested program has a complete head of its own, so its plug-in ID is checked again.
    if (ReadHead(in, plugin, path, &programVersion) != kProgramParams) {
      throw Error("state file " + Quoted(path) + ": program " + std::to_string(p) +
                  " is not a parameter list");
    }
    ApplyProgramParams(in, plugin, path);
  }
  // The stored program counts only if the file holds it: with 16 programs, 0 to 15 are taken,
  // while 16, or a version 1 file, falls back to the program selected before loading.
  const int wanted = (version >= 2 && current >= 0 && current < programs) ? current : before;
  if (plugin.CurrentProgram() != wanted) plugin.SelectProgram(wanted);
}

void WriteHead(Writer& out, PluginInstance& plugin, vst::int32 kind, vst::int32 version) {
  out.I32(kChunkMagic);
  out.U32(0);  // size, filled in when the record is complete
  out.I32(kind);
  out.I32(version);
  out.I32(plugin.UniqueID());
  out.I32(plugin.Version());
}

void WriteProgram(Writer& out, PluginInstance& plugin, bool chunks) {
  // In a bank other records come first, so CloseRecord needs this record's own offset.
  const std::size_t start = out.Size();
  WriteHead(out, plugin, chunks ? kProgramChunk : kProgramParams, 1);
  out.I32(plugin.NumParams());
  out.Name(plugin.ProgramName(), kProgramNameSize);
  if (chunks) {
    const std::vector<std::uint8_t> chunk = plugin.GetChunk(vsthost::kProgram);
    out.I32(static_cast<vst::int32>(chunk.size()));
    out.Bytes(chunk);
  } else {
    for (int i = 0; i < plugin.NumParams(); ++i) out.F32(plugin.GetParameter(i));
  }
  out.CloseRecord(start);
}

}  // namespace

StateFormat StateFormatFor(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "fxp") return StateFormat::Fxp;
  if (ext == "fxb") return StateFormat::Fxb;
  if (ext == "bin") return StateFormat::Bin;
  throw UsageError("state file " + Quoted(path) +
                   " has an unknown extension (use .fxp, .fxb or .bin)");
}

void LoadState(PluginInstance& plugin, const std::string& path) {
  const StateFormat format = StateFormatFor(path);
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path, "state file");
  if (format == StateFormat::Bin) {
    // Length first, so that the comparison below stays inside the data; exact size last, so that a
    // longer file of another kind is reported by its magic.
    if (bytes.size() < kBinSize) throw Error("state file " + Quoted(path) + " is truncated");
    if (std::memcmp(bytes.data(), kBinMagic, sizeof kBinMagic) != 0) {
      throw Error("state file " + Quoted(path) + " is not a program block (wrong magic)");
    }
    if (bytes.size() != kBinSize) {
      throw Error("state file " + Quoted(path) + " is not an 80-byte program block");
    }
    if (!plugin.SetChunk(vsthost::kProgram, bytes)) {
      throw Error("state file " + Quoted(path) + " was refused by the plug-in");
    }
    return;
  }
  Reader in(bytes, path);
  if (format == StateFormat::Fxp) {
    LoadProgram(in, plugin, path);
  } else {
    LoadBank(in, plugin, path);
  }
}

std::vector<std::uint8_t> SaveState(PluginInstance& plugin, StateFormat format) {
  // Chooses the form of .fxp and .fxb files; .bin asks for the program chunk whatever the flag
  // says.
  const bool chunks = (plugin.Flags() & vst::effFlagsProgramChunks) != 0;
  if (format == StateFormat::Bin) {
    std::vector<std::uint8_t> block = plugin.GetChunk(vsthost::kProgram);
    if (block.empty()) throw Error("the plug-in gives no program block to store");
    return block;
  }
  Writer out;
  if (format == StateFormat::Fxp) {
    WriteProgram(out, plugin, chunks);
    return out.Take();
  }
  // Version 2, because the current program goes into the first 4 reserved bytes; the 124 zeros
  // below complete the 128.
  WriteHead(out, plugin, chunks ? kBankChunk : kBankParams, 2);
  const int programs = plugin.NumPrograms();
  const int current = plugin.CurrentProgram();
  out.I32(programs);
  out.I32(current);
  out.Zeros(kBankReserved - 4);
  if (chunks) {
    const std::vector<std::uint8_t> chunk = plugin.GetChunk(vsthost::kBank);
    out.I32(static_cast<vst::int32>(chunk.size()));
    out.Bytes(chunk);
  } else {
    for (int p = 0; p < programs; ++p) {
      if (plugin.CurrentProgram() != p) plugin.SelectProgram(p);
      // Never the chunk form here: LoadBank refuses anything but parameter lists inside such a
      // bank.
      WriteProgram(out, plugin, false);
    }
    if (plugin.CurrentProgram() != current) plugin.SelectProgram(current);
  }
  // The outer record starts at 0 and its size covers the nested ones, which WriteProgram has
  // already closed.
  out.CloseRecord(0);
  return out.Take();
}

}  // namespace render
