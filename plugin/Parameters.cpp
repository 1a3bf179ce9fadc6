#include "Parameters.h"

#include "IPlugBase.h"

void DefineParameters(IPlugBase& plug) {
  // Name, default, min, max, step, unit label. The knobs run 0 to 10, Input is a 0 to 2 trim.
  plug.GetParam(kInput)->InitDouble("Input", 1.0, 0.0, 2.0, 0.001, "Input");
  plug.GetParam(kLevel)->InitDouble("Level", 5.0, 0.0, 10.0, 0.001, "Level");
  plug.GetParam(kDrive)->InitDouble("Drive", 5.0, 0.0, 10.0, 0.001, "Drive");
  plug.GetParam(kLow)->InitDouble("Low", 5.0, 0.0, 10.0, 0.001, "Low");
  plug.GetParam(kHigh)->InitDouble("High", 5.0, 0.0, 10.0, 0.001, "High");
  plug.GetParam(kPresence)->InitDouble("Presence", 5.0, 0.0, 10.0, 0.001, "Presence");
  plug.GetParam(kBlend)->InitDouble("Blend", 0.0, 0.0, 10.0, 0.001, "Blend");
  // Bypass mirrors the footswitch contact; "off" and "on" are its display texts.
  plug.GetParam(kBypass)->InitBool("Bypass", false, "");
  // Playing it back would only move the contact's picture, never the latch: not automation.
  plug.GetParam(kBypass)->SetCanAutomate(false);
  plug.GetParam(kQuality)->InitInt("Quality", 0, 0, 1, "Quality");
}
