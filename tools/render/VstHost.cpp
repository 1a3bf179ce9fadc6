/*
 * Loads a VST 2.4 module and drives one effect instance through the function pointers in its
 * effect record. PluginModule::Load yields a shared module, and the PluginInstance constructor
 * takes its entry point, checks the returned record and starts the effect. Text, parameter and
 * program calls go through Dispatch or the record's own pointers, while Process feeds audio block
 * by block. Calls coming back from the plug-in land in HostCallback, which finds its instance
 * through the record's user field.
 */
#include "VstHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace render {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Reads the bytes from the most significant down: 0x5664726E gives 'Vdrn'. One unprintable byte
// drops the text gathered so far and shows the whole code in hex, so 0x00000041 becomes 0x00000041
// and not a lone A.
std::string FourCCText(vst::int32 code) {
  const auto bits = static_cast<std::uint32_t>(code);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((bits >> shift) & 0xFFu);
    if (!std::isprint(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", bits);
      return hex;
    }
    text += static_cast<char>(c);
  }
  return Quoted(text);
}

std::shared_ptr<PluginModule> PluginModule::Load(const std::string& path) {
  auto library = std::make_unique<vsthost::Module>(path.c_str());
  if (!library->IsOpen()) {
    const std::string& why = library->Error();
    throw Error("plug-in " + Quoted(path) +
                " cannot be loaded: " + (why.empty() ? "unknown error" : why));
  }
  // On a throw from here the unique_ptr still owns the library and releases it.
  const vst::EntryProc entry = library->Entry("VSTPluginMain");
  if (!entry) {
    throw Error("plug-in " + Quoted(path) +
                " is not a VST 2.4 plug-in: it exports no VSTPluginMain");
  }
  // The constructor is private, which rules out std::make_shared.
  return std::shared_ptr<PluginModule>(new PluginModule(path, std::move(library), entry));
}

PluginModule::~PluginModule() = default;

namespace {
constexpr const char* kHostName = "varno-render";
// Buffers handed to the plug-in for its strings; VST 2.4 asks for 8 to 64 characters, hosts
// give more so that a plug-in that writes a little past the convention does no harm.
constexpr std::size_t kTextBuffer = 256;

// Cuts text that is too long and still terminates it: a capacity of 64 leaves room for 63
// characters.
void CopyText(void* ptr, const char* text, std::size_t capacity) {
  if (!ptr) return;
  std::snprintf(static_cast<char*>(ptr), capacity, "%s", text);
}
}  // namespace

intptr_t VST_CALL PluginInstance::HostCallback(vst::AEffect* effect, vst::int32 opcode,
                                               vst::int32 index, intptr_t value, void* ptr,
                                               float opt) {
  (void)index;
  (void)value;
  (void)opt;
  // During the entry call the record is not ours yet (effect is null or user unset).
  auto* self = effect ? static_cast<PluginInstance*>(effect->user) : nullptr;
  switch (opcode) {
    case vst::audioMasterVersion:
      return vst::kVstVersion;
    case vst::audioMasterGetSampleRate:
      // The answer is an integer, so a fractional rate loses its fraction.
      return self ? static_cast<intptr_t>(self->mSampleRate) : 0;
    case vst::audioMasterGetBlockSize:
      return self ? self->mBlockSize : 0;
    case vst::audioMasterGetVendorString:
    case vst::audioMasterGetProductString:
      CopyText(ptr, kHostName, 64);
      return 1;
    case vst::audioMasterGetVendorVersion:
      return 1;
    default:
      // Automation, edits, time info, can-do questions, idle: nothing to do offline.
      return 0;
  }
}

// Members initialise in declaration order, so the module, rate and block size are set before
// mInstance receives the entry point. When a check below throws, ~PluginInstance does not run, so
// each failing branch first settles mInstance itself.
PluginInstance::PluginInstance(std::shared_ptr<PluginModule> module, double sampleRate,
                               int blockSize)
    : mModule(std::move(module)),
      mSampleRate(sampleRate),
      mBlockSize(blockSize),
      mInstance(mModule->Entry(), &PluginInstance::HostCallback) {
  const std::string& path = mModule->Path();
  vst::AEffect* effect = Effect();
  if (!effect) throw Error("plug-in " + Quoted(path) + ": its entry point returned no effect");
  if (effect->magic != vst::kEffectMagic) {
    mInstance.Abandon();  // not a record we may call into
    throw Error("plug-in " + Quoted(path) + " is not a VST 2.4 plug-in: bad effect magic");
  }
  if (!effect->dispatcher) {
    mInstance.Abandon();
    throw Error("plug-in " + Quoted(path) + " is not a VST 2.4 plug-in: no dispatcher");
  }
  // Set before Start, so that a plug-in asking for the rate or block size while it starts gets the
  // real values instead of 0.
  effect->user = this;
  // Both the flag and the pointer must be there, because Process works in doubles only.
  const bool doubles = (effect->flags & vst::effFlagsCanDoubleReplacing) != 0 &&
                       effect->processDoubleReplacing != nullptr;
  if (!doubles || effect->numInputs < 1 || effect->numOutputs < 1 || effect->numParams < 0 ||
      effect->numInputs > 64 || effect->numOutputs > 64) {
    // Close rather than Abandon: the record has passed the magic and dispatcher checks, so it may
    // be called.
    mInstance.Close();
    throw Error(
        "plug-in " + Quoted(path) +
        " cannot be used: it needs audio inputs and outputs and double-precision processing");
  }
  mInstance.Start(mSampleRate, mBlockSize);
  mIns.assign(static_cast<std::size_t>(effect->numInputs), nullptr);
  mOuts.assign(static_cast<std::size_t>(effect->numOutputs), nullptr);
  // With 2 inputs and blocks of 512 this holds 1024 samples, and pin 1 starts at 512.
  mScratch.assign(static_cast<std::size_t>(mBlockSize) * mIns.size(), 0.0);
}

PluginInstance::~PluginInstance() { Close(); }

// The destructor comes here too, so mInstance.Close must accept a second call after an explicit
// one.
void PluginInstance::Close() noexcept { mInstance.Close(); }

intptr_t PluginInstance::Dispatch(vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr,
                                  float opt) {
  return mInstance.Dispatch(opcode, index, value, ptr, opt);
}

// The zeroed buffer gives an empty string when the plug-in writes nothing; the forced last byte
// limits the result to 255 characters.
std::string PluginInstance::Text(vst::int32 opcode, int index) {
  char buffer[kTextBuffer] = {};
  Dispatch(opcode, index, 0, buffer);
  buffer[kTextBuffer - 1] = '\0';
  return buffer;
}

std::string PluginInstance::EffectName() { return Text(vst::effGetEffectName, 0); }
std::string PluginInstance::ParamName(int index) { return Text(vst::effGetParamName, index); }
std::string PluginInstance::ParamLabel(int index) { return Text(vst::effGetParamLabel, index); }
std::string PluginInstance::ParamDisplay(int index) { return Text(vst::effGetParamDisplay, index); }
std::string PluginInstance::ProgramName() { return Text(vst::effGetProgramName, 0); }

float PluginInstance::GetParameter(int index) {
  vst::AEffect* effect = Effect();
  return effect->getParameter ? effect->getParameter(effect, index) : 0.0f;
}

void PluginInstance::SetParameter(int index, float normalized) {
  vst::AEffect* effect = Effect();
  if (effect->setParameter) effect->setParameter(effect, index, normalized);
}

// The dispatcher takes a writable pointer, hence the terminated copy. Empty text arrives as a lone
// terminator, not as null.
bool PluginInstance::SetParameterText(int index, const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return Dispatch(vst::effString2Parameter, index, 0, copy.data()) != 0;
}

int PluginInstance::FindParam(const std::string& name) {
  auto lower = [](std::string s) {
    // Taking unsigned char matters: std::tolower is undefined for negative char values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string wanted = lower(name);
  for (int i = 0; i < NumParams(); ++i) {
    // The lowest index wins when two parameters share a name.
    if (lower(ParamName(i)) == wanted) return i;
  }
  return -1;
}

int PluginInstance::CurrentProgram() { return static_cast<int>(Dispatch(vst::effGetProgram)); }

// The program number travels in the value argument; index stays 0.
void PluginInstance::SelectProgram(int program) { Dispatch(vst::effSetProgram, 0, program); }

void PluginInstance::SetProgramName(const std::string& name) {
  std::vector<char> copy(name.begin(), name.end());
  copy.push_back('\0');
  Dispatch(vst::effSetProgramName, 0, 0, copy.data());
}

std::vector<std::uint8_t> PluginInstance::GetChunk(vsthost::ChunkKind kind) {
  return vsthost::GetChunk(Effect(), kind);
}

bool PluginInstance::SetChunk(vsthost::ChunkKind kind, const std::vector<std::uint8_t>& block) {
  return vsthost::SetChunk(Effect(), kind, block) != 0;
}

// With blocks of 512, 1200 frames run as 512, 512 and 176. The block size must be at least 1,
// since done advances by n; zero frames do nothing.
void PluginInstance::Process(const double* in, double* const* outs, int frames) {
  for (int done = 0; done < frames;) {
    const int n = std::min(mBlockSize, frames - done);
    for (std::size_t pin = 0; pin < mIns.size(); ++pin) {
      // Pins stay a full block apart even when the last block is short.
      mIns[pin] = mScratch.data() + pin * static_cast<std::size_t>(mBlockSize);
      // Each pin gets its own copy, so a plug-in that writes into its inputs changes neither the
      // caller's samples nor another pin's.
      std::copy(in + done, in + done + n, mIns[pin]);
    }
    // Output goes straight into the caller's buffers, moved on by the frames already done.
    for (std::size_t pin = 0; pin < mOuts.size(); ++pin) mOuts[pin] = outs[pin] + done;
    mInstance.Process(mIns.data(), mOuts.data(), n);
    done += n;
  }
}

}  // namespace render
