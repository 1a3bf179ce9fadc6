// The factory presets: the one list of their names and settings. The build writes them out in
// every format's own form (plugin/presets/MakePresets.cpp): LV2 presets in the bundle, VST 3
// .vstpreset files and VST 2.4 .fxp files.
//
// Each value is a plain value in the parameter's own units. Every one is a whole multiple of
// its range over 256, so its normalised value is exact in a 32-bit float (an .fxp's field) and
// the value itself exact in an LV2 control port's float: the .fxp and the LV2 preset then set
// the same doubles and render the same bits. The build refuses a value that breaks this.
//
// Level is set per preset so that the demo's DI clip comes out at the RMS level it goes in with
// (within 0.2 dB; the preset test allows 1 dB): switching a preset in and out of bypass changes
// the tone, not the loudness.
#pragma once

#include <array>

#include "ParamIndices.h"

struct FactoryPreset {
  // The name hosts show, also the file name of the .vstpreset and .fxp (at most 27 characters,
  // what an .fxp's name field holds, and no character a file name cannot carry).
  const char* name;
  // Input, Level, Drive, Low, High, Presence, Blend, Bypass, Quality.
  std::array<double, kNumParams> values;
};

// clang-format off
inline constexpr std::array<FactoryPreset, 8> kFactoryPresets = {{
  //                      Input  Level      Drive  Low    High   Presence Blend Byp  Quality
  // Mostly the dry path with a touch of the driven one: a DI that sounds like a warm amp.
  {"Clean DI Warmth",    {1.0,  9.5703125, 1.25,  5.625, 4.375, 3.75,  7.5,   0.0, 0.0}},
  // Round and dark, highs rolled off, half clean: flatwounds through a tube DI.
  {"Motown Round",       {1.0,  9.4140625, 1.875, 6.25,  1.875, 1.25,  7.5,   0.0, 0.0}},
  // Drive and presence up, the bright side of a pick attack, a little clean underneath.
  {"Pick Growl",         {1.25, 8.1640625, 7.5,   5.0,   6.25,  6.875, 2.5,   0.0, 1.0}},
  // Lows and highs up, mids down, light drive: thumb and pop come through.
  {"Slap Scoop",         {1.0,  9.140625,  2.5,   7.5,   7.5,   3.75,  5.0,   0.0, 0.0}},
  // Low and high cut, presence and drive up: the mids carry in a rock mix.
  {"Mid Rock Drive",     {1.25, 8.7109375, 8.125, 2.5,   2.5,   6.875, 3.125, 0.0, 1.0}},
  // Hot input and high drive, all driven signal.
  {"High-Gain Grind",    {1.5,  6.484375,  9.375, 5.625, 5.625, 6.25,  0.0,   0.0, 1.0}},
  // Everything up: a saturated, compressed wall.
  {"Fuzz Wall",          {1.5,  5.9765625, 10.0,  6.25,  3.75,  8.125, 0.0,   0.0, 1.0}},
  // A little grit blended with more clean, low end trimmed for a quiet stage or in-ear mix.
  {"Quiet Stage Blend",  {1.0,  9.6484375, 3.75,  4.375, 5.625, 5.0,   6.25,  0.0, 0.0}},
}};
// clang-format on
