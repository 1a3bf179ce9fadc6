#include "ToneCircuit.h"

namespace {
// Every pot part carries this much in series with its track, so no part is ever zero ohms.
constexpr double kPotEndResistance = 0.3;  // ohms
constexpr double kPotTrack = 100000.0;     // ohms, both tone pots
}  // namespace

ToneComponents MakeToneComponents(double low, double high) {
  ToneComponents c{};
  c.cin = 100e-9;                                      // input coupling
  c.rbi = 10000.0;                                     // bass input resistor
  c.rlt = (1 - low) * kPotTrack + kPotEndResistance;   // Low pot, input side
  c.rlb = low * kPotTrack + kPotEndResistance;         // Low pot, output side
  c.cbt = 22e-9;                                       // across the Low pot's input side
  c.cbb = 22e-9;                                       // across the Low pot's output side
  c.rbo = 10000.0;                                     // bass output resistor
  c.rbw = 10000.0;                                     // bass wiper to the inverting input
  c.cti = 10e-9;                                       // treble input capacitor
  c.rht = (1 - high) * kPotTrack + kPotEndResistance;  // High pot, input side
  c.rhb = high * kPotTrack + kPotEndResistance;        // High pot, output side
  c.cto = 10e-9;                                       // treble output capacitor
  c.rtw = 3300.0;                                      // treble wiper to the inverting input
  c.rf = 1e6;                                          // feedback resistor
  c.cf = 33e-12;                                       // feedback capacitor
  return c;
}
