/*
 * Keeps the parameter list and the one editor, with edits made under a recursive lock. A panel
 * edit passes through SetParameterFromGUI to the parameter, then the host hook, then
 * OnParamChange; in the other direction, parameter values are pushed to the editor without telling
 * the host. The channel string is parsed once, at construction, and its counts steer the default
 * pass-through.
 */
#include "IPlugBase.h"

#include <cstdlib>
#include <cstring>

#include "IGraphics.h"

namespace {

// Parses "1-1 2-2" style configurations into the largest input and output counts.
void ParseChannelIO(const char* text, int* maxIn, int* maxOut, bool* hasMonoInput) {
  *maxIn = 0;
  *maxOut = 0;
  *hasMonoInput = false;
  if (!text) return;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    char* end = nullptr;
    const long in = std::strtol(p, &end, 10);
    // Text that is not a number ends the parse; the counts from earlier pairs stand.
    if (end == p) break;
    p = end;
    // A lone number serves both sides: "2" reads as 2-2.
    long out = in;
    if (*p == '-') {
      ++p;
      out = std::strtol(p, &end, 10);
      if (end == p) break;
      p = end;
    }
    // Each side keeps its own maximum, so "1-2 2-1" gives two inputs and two outputs, and its
    // first pair sets the mono flag.
    if (in > *maxIn) *maxIn = static_cast<int>(in);
    if (out > *maxOut) *maxOut = static_cast<int>(out);
    if (in == 1) *hasMonoInput = true;
    while (*p && *p != ' ') ++p;
  }
}

}  // namespace

IPlugBase::IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                     const char* productName, const char* mfrName, int vendorVersion,
                     int uniqueID, int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks,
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
      mNPresetsRequested(nPresets) {
  ParseChannelIO(channelIOStr, &mMaxInputs, &mMaxOutputs, &mHasMonoInput);
}

IPlugBase::~IPlugBase() = default;

void IPlugBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  // A plug-in that does not override the hook passes its inputs through.
  for (int c = 0; c < mMaxOutputs; ++c) {
    for (int i = 0; i < nFrames; ++i) {
      // With one input and two outputs, the second output gets zeros instead of reading past the
      // input list.
      outputs[c][i] = c < mMaxInputs ? inputs[c][i] : 0.0;
    }
  }
}

IParam* IPlugBase::GetParam(int idx) {
  return idx >= 0 && idx < NParams() ? &mParams[static_cast<std::size_t>(idx)] : nullptr;
}

const IParam* IPlugBase::GetParam(int idx) const {
  return idx >= 0 && idx < NParams() ? &mParams[static_cast<std::size_t>(idx)] : nullptr;
}

int IPlugBase::GetEffectVersionDecimal() const {
  // For example, 0x00010203 splits into 1, 2 and 3 and gives 10203.
  const int major = (mVendorVersion >> 16) & 0xFFFF;
  const int minor = (mVendorVersion >> 8) & 0xFF;
  const int bugfix = mVendorVersion & 0xFF;
  return major * 10000 + minor * 100 + bugfix;
}

void IPlugBase::AttachGraphics(IGraphics* graphics) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // The editor must be in place before the redraw, which pushes nothing while there is none. Any
  // editor held before is destroyed here.
  mGraphics.reset(graphics);
  RedrawParamControls();
  OnGraphicsAttached();
}

void IPlugBase::SetParameterFromGUI(int idx, double normalizedValue) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  IParam* param = GetParam(idx);
  if (!param) return;
  // Stored first, so the host hook and OnParamChange find the new value when they read the
  // parameter. The recursive lock lets either call back in on this thread.
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(idx, normalizedValue);
  OnParamChange(idx);
}

void IPlugBase::BeginInformHostOfParamChange(int idx) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (GetParam(idx)) InformHostOfBeginEdit(idx);
}

void IPlugBase::EndInformHostOfParamChange(int idx) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (GetParam(idx)) InformHostOfEndEdit(idx);
}

void IPlugBase::OnParamReset() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

void IPlugBase::SetControlsFromParam(int idx) {
  const IParam* param = GetParam(idx);
  if (mGraphics && param) mGraphics->SetParameterFromPlug(idx, param->GetNormalized());
}

void IPlugBase::RedrawParamControls() {
  for (int i = 0; i < NParams(); ++i) SetControlsFromParam(i);
}

void IPlugBase::MakeDefaultPreset(const char* name, int nPresets) {
  // The program slot arrives with the state-block support.
  (void)name;
  (void)nPresets;
}
