// The nine parameters, in index order.
#pragma once

class IPlugBase;

enum EParams {
  kInput = 0,
  kLevel,
  kDrive,
  kLow,
  kHigh,
  kPresence,
  kBlend,
  kBypass,
  kQuality,
  kNumParams
};

// Defines every parameter of the plug-in in index order; each then holds its default.
void DefineParameters(IPlugBase& plug);
