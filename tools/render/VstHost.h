// A minimal offline VST 2.4 host: loads a plug-in module and drives one instance through its
// effect record only, in the order a host uses when it opens an effect, renders and closes it.
//
// Threads: a PluginModule may be shared by instances on several threads; each PluginInstance
// is driven by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VstAbi.h"
#include "VstChunks.h"
#include "VstInstance.h"
#include "VstModule.h"

namespace render {

// Every failure the renderer reports to the user: one line, naming the file or value.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A command line that asks for something impossible: a value out of range, a parameter the
// plug-in does not have, options that exclude each other. The program exits with 2.
struct UsageError : Error {
  using Error::Error;
};

// "'path'" for messages.
std::string Quoted(const std::string& text);
// A four-character code as text: 'Vdrn', or 0x... when it is not printable.
std::string FourCCText(vst::int32 code);

// A dlopen'ed plug-in module and its entry point.
class PluginModule {
 public:
  // Throws Error when the file cannot be loaded or exports no VSTPluginMain.
  static std::shared_ptr<PluginModule> Load(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const std::string& Path() const { return mPath; }
  vst::EntryProc Entry() const { return mEntry; }

 private:
  PluginModule(std::string path, std::unique_ptr<vsthost::Module> library, vst::EntryProc entry)
      : mPath(std::move(path)), mLibrary(std::move(library)), mEntry(entry) {}
  std::string mPath;
  std::unique_ptr<vsthost::Module> mLibrary;
  vst::EntryProc mEntry;
};

// One effect instance. The constructor runs entry -> effOpen -> effSetSampleRate ->
// effSetBlockSize -> effMainsChanged(1); Close() (or the destructor) runs effMainsChanged(0)
// -> effClose.
class PluginInstance {
 public:
  PluginInstance(std::shared_ptr<PluginModule> module, double sampleRate, int blockSize);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  void Close() noexcept;

  const std::string& Path() const { return mModule->Path(); }
  double SampleRate() const { return mSampleRate; }
  int BlockSize() const { return mBlockSize; }
  vst::int32 UniqueID() const { return Effect()->uniqueID; }
  vst::int32 Version() const { return Effect()->version; }
  vst::int32 Flags() const { return Effect()->flags; }
  int NumParams() const { return Effect()->numParams; }
  int NumPrograms() const { return Effect()->numPrograms; }
  int NumInputs() const { return Effect()->numInputs; }
  int NumOutputs() const { return Effect()->numOutputs; }

  intptr_t Dispatch(vst::int32 opcode, vst::int32 index = 0, intptr_t value = 0,
                    void* ptr = nullptr, float opt = 0.0f);

  std::string EffectName();
  std::string ParamName(int index);
  std::string ParamLabel(int index);
  std::string ParamDisplay(int index);
  float GetParameter(int index);
  void SetParameter(int index, float normalized);
  // effString2Parameter with the text as given; false when the plug-in refuses it.
  bool SetParameterText(int index, const std::string& text);
  // The index of the parameter with this name (case-insensitive), or -1.
  int FindParam(const std::string& name);

  int CurrentProgram();
  void SelectProgram(int program);
  std::string ProgramName();
  void SetProgramName(const std::string& name);

  // effGetChunk of the bank or the current program. Empty when the plug-in gives none.
  std::vector<std::uint8_t> GetChunk(vsthost::ChunkKind kind);
  // effSetChunk; false when the plug-in reports failure.
  bool SetChunk(vsthost::ChunkKind kind, const std::vector<std::uint8_t>& block);

  // Runs frames samples of `in` through processDoubleReplacing, in blocks of at most the block
  // size; `in` feeds every input pin. outs must hold NumOutputs() buffers of frames samples.
  void Process(const double* in, double* const* outs, int frames);

 private:
  static intptr_t VST_CALL HostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                        intptr_t value, void* ptr, float opt);
  std::string Text(vst::int32 opcode, int index);
  vst::AEffect* Effect() const { return mInstance.Effect(); }

  std::shared_ptr<PluginModule> mModule;
  double mSampleRate;
  int mBlockSize;
  vsthost::Instance mInstance;
  std::vector<double*> mIns, mOuts;
  std::vector<double> mScratch;  // one block per input pin
};

}  // namespace render
