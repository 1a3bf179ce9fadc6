/*
 * Carries edits, host calls and program or state data to one shared set of live parameter values,
 * then passes the result on to the plug-in's hooks, the host and the panel. A panel edit sets the
 * value, tells either the listener or the host, then runs the hook. Whole sets, from a program
 * slot or from ApplyParamValues, are stored first and announced afterwards. The methods lock for
 * themselves and call one another freely because the mutex is recursive. The panel pointer is also
 * kept in an atomic, so it can be read without the lock.
 */
#include "IPlugBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "IStateBlocks.h"

namespace {

// Parses "1-1 2-2" style configurations into the largest input and output counts.
void ParseChannelIO(const char* text, int* maxIn, int* maxOut, bool* hasMonoInput) {
  *maxIn = 0;
  *maxOut = 0;
  *hasMonoInput = false;
  // A null string leaves both counts 0 and the mono flag false.
  if (!text) return;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    char* end = nullptr;
    const long in = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no number. Parsing stops there and keeps what the
    // earlier configurations gave; going on would not advance p.
    if (end == p) break;
    p = end;
    // A configuration without a dash counts for both sides, so "2" reads as "2-2".
    long out = in;
    if (*p == '-') {
      ++p;
      out = std::strtol(p, &end, 10);
      if (end == p) break;
      p = end;
    }
    // The two maxima are taken separately and may come from different configurations: "1-2 2-1"
    // gives 2 inputs and 2 outputs.
    if (in > *maxIn) *maxIn = static_cast<int>(in);
    if (out > *maxOut) *maxOut = static_cast<int>(out);
    if (in == 1) *hasMonoInput = true;
    while (*p && *p != ' ') ++p;
  }
}

}  // namespace

// Null strings become empty ones, and a count of zero or less gives an empty list. The parameters
// start without a kind and with the range 0 to 1, until the plug-in initialises each through
// GetParam.
IPlugBase::IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                     const char* productName, const char* mfrName, int vendorVersion, int uniqueID,
                     int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks,
                     bool plugIsInst)
    : mParams(nParams > 0 ? static_cast<std::size_t>(nParams) : 0),
      mEffectName(effectName ? effectName : ""),
      mProductName(productName ? productName : ""),
      mMfrName(mfrName ? mfrName : ""),
      mVendorVersion(vendorVersion),
      mUniqueID(uniqueID),
      mMfrID(mfrID),
      mLatency(latency),
      mDoesMidi(plugDoesMidi),
      mDoesChunks(plugDoesChunks),
      mIsInst(plugIsInst),
      mNPresetsRequested(nPresets),
      mPresets(nPresets > 0 ? static_cast<std::size_t>(nPresets) : 0) {
  ParseChannelIO(channelIOStr, &mMaxInputs, &mMaxOutputs, &mHasMonoInput);
  // Slots hold room for every value and the longest name, so storing values into a slot later
  // (also from a host's audio thread) allocates nothing.
  for (IPreset& preset : mPresets) {
    preset.name.reserve(kMaxPresetNameLength);
    preset.name = "empty";
    // The zeros are placeholders: while a slot is uninitialised, RestorePreset fills it from the
    // live values instead of applying them.
    preset.values.assign(mParams.size(), 0.0);
  }
}

IPlugBase::~IPlugBase() = default;

void IPlugBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  // A plug-in that does not override the hook passes its inputs through.
  for (int c = 0; c < mMaxOutputs; ++c) {
    for (int i = 0; i < nFrames; ++i) {
      // An output with no input of the same index gets silence. With 1 input and 2 outputs, output
      // 0 copies input 0 and output 1 is all zeros.
      outputs[c][i] = c < mMaxInputs ? inputs[c][i] : 0.0;
    }
  }
}

// The list keeps the size the constructor gave it, so the pointer stays good for the instance's
// lifetime.
IParam* IPlugBase::GetParam(int idx) {
  return idx >= 0 && idx < NParams() ? &mParams[static_cast<std::size_t>(idx)] : nullptr;
}

const IParam* IPlugBase::GetParam(int idx) const {
  return idx >= 0 && idx < NParams() ? &mParams[static_cast<std::size_t>(idx)] : nullptr;
}

// 0x00010203 gives 1 * 10000 + 2 * 100 + 3 = 10203. The decimal digits stay separate while minor
// and bugfix are below 100.
int IPlugBase::GetEffectVersionDecimal() const {
  const int major = (mVendorVersion >> 16) & 0xFFFF;
  const int minor = (mVendorVersion >> 8) & 0xFF;
  const int bugfix = mVendorVersion & 0xFF;
  return major * 10000 + minor * 100 + bugfix;
}

void IPlugBase::AttachGraphics(IEditorWindow* graphics) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // Cleared before reset destroys a previous panel, so that no reader without the lock picks up
  // the old pointer from here on.
  mGui.store(nullptr, std::memory_order_release);
  mGraphics.reset(graphics);
  // The release store pairs with the acquire load in GetGUI: a thread that sees the pointer also
  // sees the finished panel behind it.
  mGui.store(graphics, std::memory_order_release);
  RedrawParamControls();
}

void IPlugBase::SetEditorMaker(const IEditorMaker* maker) {
  mEditorMaker.store(maker, std::memory_order_release);
}

IEditorWindow* IPlugBase::OpenGraphics() {
  if (IEditorWindow* graphics = GetGUI()) return graphics;
  const IEditorMaker* maker = mEditorMaker.load(std::memory_order_acquire);
  if (!maker || !maker->make) return nullptr;
  // Built outside the lock: the controls read the parameters' atomic values, and the
  // attachment shows the values in force by then. Of two threads that build at once, the
  // first to attach wins and the other's panel goes.
  std::unique_ptr<IEditorWindow> built(maker->make(*this));
  // The maker built nothing, but another thread may have attached a panel meanwhile, so the
  // current pointer is the answer rather than a plain nullptr.
  if (!built) return GetGUI();
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Ownership is released only when this thread wins. A losing panel stays in built and is
    // destroyed on return, after this block has let go of the lock.
    if (!mGraphics) AttachGraphics(built.release());
  }
  return GetGUI();
}

int IPlugBase::EditorWidth() const {
  // The maker's size takes precedence, even once a panel exists; a panel attached without a maker
  // reports its own.
  if (const IEditorMaker* maker = mEditorMaker.load(std::memory_order_acquire)) return maker->width;
  const IEditorWindow* graphics = GetGUI();
  return graphics ? graphics->Width() : 0;
}

int IPlugBase::EditorHeight() const {
  if (const IEditorMaker* maker = mEditorMaker.load(std::memory_order_acquire))
    return maker->height;
  const IEditorWindow* graphics = GetGUI();
  return graphics ? graphics->Height() : 0;
}

void IPlugBase::SetParameterFromGUI(int idx, double normalizedValue) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  IParam* param = GetParam(idx);
  if (!param) return;
  // The parameter rounds to its step, but the listener or host below gets the control's own
  // number. For a two-state parameter, 0.3 is stored as floor(0.3 + 0.5) = 0 while 0.3 is passed
  // on.
  param->SetNormalized(normalizedValue);
  if (mEditListener) {
    mEditListener->ParamEdited(idx, normalizedValue);
  } else {
    InformHostOfParamChange(idx, normalizedValue);
  }
  OnParamChange(idx);
}

void IPlugBase::BeginInformHostOfParamChange(int idx) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!GetParam(idx)) return;
  if (mEditListener) {
    mEditListener->EditBegun(idx);
  } else {
    InformHostOfBeginEdit(idx);
  }
}

void IPlugBase::EndInformHostOfParamChange(int idx) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!GetParam(idx)) return;
  if (mEditListener) {
    mEditListener->EditEnded(idx);
  } else {
    InformHostOfEndEdit(idx);
  }
}

// The lock keeps the listener from changing in the middle of an edit's notification. The pointer
// is not owned, so the listener must outlive its registration.
void IPlugBase::SetEditListener(IEditListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mEditListener = listener;
}

bool IPlugBase::SetRateFromHost(double rate) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!IsSampleRate(rate)) return false;
  // The rate goes in before Reset, so the hook already reads the new one from GetSampleRate.
  SetSampleRate(rate);
  Reset();
  return true;
}

void IPlugBase::OnParamReset() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

// Takes no lock itself: the panel's call expects the caller to hold it. Without a panel, or for an
// unknown index, nothing happens.
void IPlugBase::SetControlsFromParam(int idx) {
  const IParam* param = GetParam(idx);
  if (IEditorWindow* graphics = GetGUI(); graphics && param)
    graphics->SetParameterFromPlug(idx, param->GetNormalized());
}

void IPlugBase::RedrawParamControls() {
  for (int i = 0; i < NParams(); ++i) SetControlsFromParam(i);
}

void IPlugBase::MakeDefaultPreset(const char* name, int nPresets) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // Each pass fills one slot, and passes beyond the free slots do nothing. With slot 0 of three
  // already initialised, a count of 2 fills slots 1 and 2.
  for (int n = 0; n < nPresets; ++n) {
    for (int i = 0; i < NPresets(); ++i) {
      if (mPresets[static_cast<std::size_t>(i)].initialized) continue;
      StorePresetValues(i);
      SetPresetName(i, name ? name : "", name ? std::strlen(name) : 0);
      mPresets[static_cast<std::size_t>(i)].initialized = true;
      break;
    }
  }
}

void IPlugBase::EnsureDefaultPreset() { MakeDefaultPreset("Empty", NPresets()); }

// The pointer leads into the slot's own string and the lock is gone on return, so a caller must
// hold the lock for as long as another thread could rename the slot.
const char* IPlugBase::GetPresetName(int idx) const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<std::size_t>(idx)].name.c_str() : "";
}

bool IPlugBase::IsPresetInitialized(int idx) const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return idx >= 0 && idx < NPresets() && mPresets[static_cast<std::size_t>(idx)].initialized;
}

// The slot's array is never resized after construction, so the pointer stays good, but the numbers
// behind it change when the slot is stored again.
const double* IPlugBase::GetPresetValues(int idx) const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<std::size_t>(idx)].values.data()
                                      : nullptr;
}

void IPlugBase::SetPresetName(int idx, const char* name, std::size_t length) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (idx < 0 || idx >= NPresets()) return;
  // A zero length keeps assign from reading past the empty literal that stands in for a null name.
  if (!name) length = 0;
  if (length > static_cast<std::size_t>(kMaxPresetNameLength)) length = kMaxPresetNameLength;
  mPresets[static_cast<std::size_t>(idx)].name.assign(name ? name : "", length);
}

void IPlugBase::SetPresetInitialized(int idx, bool initialized) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (idx >= 0 && idx < NPresets())
    mPresets[static_cast<std::size_t>(idx)].initialized = initialized;
}

void IPlugBase::StorePresetValues(int idx) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (idx < 0 || idx >= NPresets()) return;
  std::vector<double>& values = mPresets[static_cast<std::size_t>(idx)].values;
  for (std::size_t i = 0; i < values.size() && i < mParams.size(); ++i)
    values[i] = mParams[i].Value();
}

void IPlugBase::SetPresetValues(int idx, const double* values, int count) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (idx < 0 || idx >= NPresets() || !values) return;
  std::vector<double>& stored = mPresets[static_cast<std::size_t>(idx)].values;
  for (std::size_t i = 0; i < stored.size() && i < static_cast<std::size_t>(count); ++i)
    stored[i] = values[i];
}

void IPlugBase::ModifyCurrentPreset(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  StorePresetValues(mCurrentPresetIdx);
  if (name && *name) {
    SetPresetName(mCurrentPresetIdx, name, strnlen(name, kMaxPresetNameLength + 1));
  }
}

// The slot being left is not written back: live edits not stored beforehand are lost when an
// initialised slot is loaded.
bool IPlugBase::RestorePreset(int idx) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (idx < 0 || idx >= NPresets()) return false;
  IPreset& preset = mPresets[static_cast<std::size_t>(idx)];
  if (preset.initialized) {
    // Without parameters there is nothing to apply, so the call fails before the current index
    // moves.
    if (preset.values.empty()) return false;
    ApplyParamValues(preset.values.data(), static_cast<int>(preset.values.size()));
  } else {
    // Numbered after the slots that already carry the name, so a new one is never a repeat.
    static constexpr const char* kUserPreset = "user preset";
    int count = 0;
    for (const IPreset& p : mPresets) {
      if (p.name.find(kUserPreset) != std::string::npos) ++count;
    }
    // Room enough for any count: 11 letters of text, a space, at most 11 characters of int and the
    // terminator make 24.
    char name[32];
    std::snprintf(name, sizeof name, "%s %d", kUserPreset, count + 1);
    preset.initialized = true;
    SetPresetName(idx, name, std::strlen(name));
    StorePresetValues(idx);
  }
  // Moved last, so hooks that run while the values are applied still see the former slot as
  // current.
  mCurrentPresetIdx = idx;
  RedrawParamControls();
  return true;
}

void IPlugBase::ApplyParamValues(const double* values, int count) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  OnParamsRestoring();
  for (int i = 0; values && i < count && i < NParams(); ++i) {
    // Set limits the value and takes a stepped parameter up to its next step: an integer parameter
    // from 0 to 10 given 2.3 holds 3. A NaN leaves the old value.
    mParams[static_cast<std::size_t>(i)].Set(values[i]);
  }
  // Runs only after the whole set is stored, so a hook that reads other parameters never sees a
  // mix of old and new. It also covers parameters beyond count, and runs even when values is null.
  OnParamReset();
  OnParamsRestored();
}

int IPlugBase::GetStateBlock(bool bank, const std::uint8_t** data) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!data || !mStateBlocks) return 0;
  // Each kind has its own buffer, so fetching a program block leaves an earlier bank block's
  // pointer valid.
  ByteBlock& block = bank ? mBankBlock : mProgramBlock;
  block.Clear();
  try {
    // A block the format gave up on, or one cut short by lack of memory, is emptied. The caller
    // then gets 0 and its pointer is left untouched.
    if (!mStateBlocks->Write(*this, bank, block)) block.Clear();
  } catch (const std::bad_alloc&) {
    block.Clear();
  }
  if (block.Size() == 0) return 0;
  *data = block.Data();
  return block.Size();
}

bool IPlugBase::SetStateBlock(bool bank, const void* data, int size) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!data || size < 0 || !mStateBlocks) return false;
  ByteBlock& block = bank ? mBankBlock : mProgramBlock;
  try {
    // The format reads from the instance's copy, not the host's memory. If copying fails, no
    // parameter has been touched yet.
    if (!block.Assign(data, size)) return false;
  } catch (const std::bad_alloc&) {
    block.Clear();
    return false;
  }
  const bool whole = mStateBlocks->Read(*this, bank, block);
  // A refused block may still have applied the values before its cut: the controls show what
  // is in force either way.
  RedrawParamControls();
  return whole;
}

bool IPlugBase::SetExactProgramBlock(const void* data, int size) {
  // Held over both the check and the applying, so no other thread that takes the lock can change
  // the instance in between.
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!mStateBlocks ||
      !mStateBlocks->IsExactProgram(*this, static_cast<const unsigned char*>(data), size)) {
    return false;
  }
  return SetStateBlock(false, data, size);
}

int IPlugBase::ProgramBlockBytes() const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mStateBlocks ? mStateBlocks->ProgramBytes(*this) : 0;
}

std::string IPlugBase::ParamReadout(int idx) const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  const IParam* param = GetParam(idx);
  if (!param) return {};
  // The unit label is not part of it: a two-state parameter named "Mute" at 1 reads "Mute  on".
  return std::string(param->GetName()) + "  " + param->DisplayString();
}
