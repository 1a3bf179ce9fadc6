#include "Restart.h"

#include "Parameters.h"

namespace restart {

void MapAndRedesign(const double* values, CircuitModel& circuit) noexcept {
  MapControls(values, circuit);
  circuit.RecomputeChanged();
}

void RestartModel(const RestartTag& tag, CircuitModel& circuit) noexcept {
  MapAndRedesign(tag.values, circuit);
  // Everything is designed below: no flag may carry a stale change past the restart.
  for (ControlSlot* slot : {&circuit.input, &circuit.level, &circuit.low, &circuit.high,
                            &circuit.drive, &circuit.presence, &circuit.blend}) {
    slot->changed = false;
  }
  circuit.RecomputeAll(tag.oversampling * tag.hostRate);
  circuit.Settle();
  const double silence = 0.0;
  for (int i = 0; i < kWarmUpSteps; ++i) circuit.ProcessSample(&silence);
}

}  // namespace restart
