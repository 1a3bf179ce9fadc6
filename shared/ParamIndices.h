// The nine parameters, in index order: the plug-in's parameter list and the panel's controls
// both name them by these indices.
#pragma once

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
