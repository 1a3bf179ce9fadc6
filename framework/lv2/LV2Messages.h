// The messages between an LV2 instance and its editor about the latch the instance owns (for
// this plug-in: the footswitch), and the keys its saved state uses. They travel as atom objects
// on the instance's control (editor to instance) and notify (instance to editor) ports; a host's
// automation only reaches control ports, so it cannot set the latch.
//
//   <uri>#Latch        { <uri>#latched  atom:Bool }   editor: set it; instance: its state now
//   <uri>#LatchQuery   {}                             editor: report the state
//
// Every URI is the plug-in's URI with a fragment.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <string>

namespace lv2msg {

struct Urids {
  LV2_URID atomBool = 0;
  LV2_URID atomInt = 0;
  LV2_URID atomString = 0;
  LV2_URID atomObject = 0;
  LV2_URID atomEventTransfer = 0;
  LV2_URID latch = 0;
  LV2_URID latchQuery = 0;
  LV2_URID latched = 0;
  LV2_URID stateVersion = 0;
  LV2_URID stateLatch = 0;
  LV2_URID stateProgramName = 0;

  // All zero when map is null.
  void Map(const LV2_URID_Map* map, const std::string& pluginUri);
};

// What a message asks or tells.
enum class Kind { kNone, kLatch, kQuery };

// Reads one atom: kLatch with *latched set, kQuery, or kNone for anything else (another type,
// a missing or mistyped value, a body shorter than its header claims).
Kind Read(const Urids& urids, const LV2_Atom* atom, bool* latched);

// Writes the object into the forge; false when it did not fit.
bool WriteLatch(LV2_Atom_Forge* forge, const Urids& urids, bool latched);
bool WriteQuery(LV2_Atom_Forge* forge, const Urids& urids);

}  // namespace lv2msg
