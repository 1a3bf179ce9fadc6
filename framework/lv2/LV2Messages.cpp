/*
 * Converts latch messages to and from atom objects, using ids that Urids::Map must have stored
 * first. Read checks an incoming atom against those ids, and the two writers put them into a
 * forge.
 */
#include "LV2Messages.h"

#include <lv2/atom/util.h>

namespace lv2msg {

void Urids::Map(const LV2_URID_Map* map, const std::string& pluginUri) {
  *this = Urids{};
  // The reset has already run, so a failed remap keeps no ids from an earlier call.
  if (!map || !map->map) return;
  auto m = [&](const char* uri) { return map->map(map->handle, uri); };
  auto own = [&](const char* fragment) { return m((pluginUri + fragment).c_str()); };
  atomBool = m(LV2_ATOM__Bool);
  atomInt = m(LV2_ATOM__Int);
  atomString = m(LV2_ATOM__String);
  atomObject = m(LV2_ATOM__Object);
  atomEventTransfer = m(LV2_ATOM__eventTransfer);
  latch = own("#Latch");
  latchQuery = own("#LatchQuery");
  latched = own("#latched");
  stateVersion = own("#stateVersion");
  stateLatch = own("#footswitch");
  stateProgramName = own("#programName");
}

Kind Read(const Urids& urids, const LV2_Atom* atom, bool* latched) {
  // With nothing mapped, atomObject is 0 and would match an atom of type 0, hence the zero test.
  if (!atom || atom->type != urids.atomObject || urids.atomObject == 0 ||
      atom->size < sizeof(LV2_Atom_Object_Body)) {
    return Kind::kNone;
  }
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
  if (object->body.otype == urids.latchQuery) return Kind::kQuery;
  if (object->body.otype != urids.latch) return Kind::kNone;
  LV2_ATOM_OBJECT_FOREACH(object, prop) {
    // A property whose header or value would run past the object's end ends the reading.
    const auto* end = reinterpret_cast<const uint8_t*>(object) + sizeof(LV2_Atom) + atom->size;
    const auto* valueEnd = reinterpret_cast<const uint8_t*>(&prop->value) + sizeof(LV2_Atom);
    // The loop macro only checks where a property starts. For a Bool, atom->size 28 (8 + 16 + 4)
    // just fits; with 27, the value would end at byte 36, past 35.
    if (valueEnd > end || valueEnd + prop->value.size > end) return Kind::kNone;
    if (prop->key != urids.latched) continue;
    if (prop->value.type != urids.atomBool || prop->value.size != sizeof(int32_t)) {
      return Kind::kNone;
    }
    // The first matching key decides; later properties are not read.
    if (latched) *latched = reinterpret_cast<const LV2_Atom_Bool*>(&prop->value)->body != 0;
    return Kind::kLatch;
  }
  return Kind::kNone;
}

bool WriteLatch(LV2_Atom_Forge* forge, const Urids& urids, bool latched) {
  LV2_Atom_Forge_Frame frame;
  if (!lv2_atom_forge_object(forge, &frame, 0, urids.latch)) return false;
  const bool ok = lv2_atom_forge_key(forge, urids.latched) && lv2_atom_forge_bool(forge, latched);
  // Pops even after a failed write, since the forge's stack points to this local frame.
  lv2_atom_forge_pop(forge, &frame);
  return ok;
}

bool WriteQuery(LV2_Atom_Forge* forge, const Urids& urids) {
  LV2_Atom_Forge_Frame frame;
  if (!lv2_atom_forge_object(forge, &frame, 0, urids.latchQuery)) return false;
  lv2_atom_forge_pop(forge, &frame);
  return true;
}

}  // namespace lv2msg
