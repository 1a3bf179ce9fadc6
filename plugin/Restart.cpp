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
  // The warm-up's model steps on silence, run as the block routine runs them (the same bits
  // and the same final state as one step at a time, in a third less time).
  double silence[CircuitModel::kMaxBlock];
  for (int done = 0; done < kWarmUpSteps;) {
    const int n = kWarmUpSteps - done < CircuitModel::kMaxBlock ? kWarmUpSteps - done
                                                                : CircuitModel::kMaxBlock;
    for (int i = 0; i < n; ++i) silence[i] = 0.0;
    circuit.ProcessBlock(silence, n);
    done += n;
  }
}

}  // namespace restart
