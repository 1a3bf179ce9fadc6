#include "Restart.h"

#include "Parameters.h"

namespace restart {

void MapAndRedesign(const double* values, CircuitModel& circuit) noexcept {
  MapControls(values, circuit);
  circuit.RecomputeChanged();
}

void RestartModel(const RestartTag& tag, CircuitModel& circuit) noexcept {
  SpreadRestart restart = BeginRestart(tag, circuit);
  while (!AdvanceRestart(restart, circuit, CircuitModel::kMaxBlock)) {
  }
}

SpreadRestart BeginRestart(const RestartTag& tag, CircuitModel& circuit) noexcept {
  MapAndRedesign(tag.values, circuit);
  // Everything is designed below: no flag may carry a stale change past the restart.
  for (ControlSlot* slot : {&circuit.input, &circuit.level, &circuit.low, &circuit.high,
                            &circuit.drive, &circuit.presence, &circuit.blend}) {
    slot->changed = false;
  }
  circuit.RecomputeAll(tag.oversampling * tag.hostRate);
  SpreadRestart restart;
  restart.settle = circuit.BeginSettle();
  restart.warmUpLeft = kWarmUpSteps;
  return restart;
}

bool AdvanceRestart(SpreadRestart& restart, CircuitModel& circuit, int units) noexcept {
  while (units > 0 && restart.settle.steps > 0) {
    circuit.SettleStep(restart.settle);
    --units;
  }
  if (restart.settle.steps > 0) return false;
  if (!restart.settled) {
    circuit.EndSettle(restart.settle);
    restart.settled = true;
  }
  // The warm-up's model steps on silence, a few at a time one by one, longer runs as the block
  // routine runs them (the same bits and the same final state either way).
  const int n = units < restart.warmUpLeft ? units : restart.warmUpLeft;
  if (n >= 16) {
    double silence[CircuitModel::kMaxBlock];
    for (int done = 0; done < n;) {
      const int run = n - done < CircuitModel::kMaxBlock ? n - done : CircuitModel::kMaxBlock;
      for (int i = 0; i < run; ++i) silence[i] = 0.0;
      circuit.ProcessBlock(silence, run);
      done += run;
    }
  } else {
    const double silence = 0.0;
    for (int i = 0; i < n; ++i) circuit.ProcessSample(&silence);
  }
  restart.warmUpLeft -= n;
  return restart.warmUpLeft == 0;
}

}  // namespace restart
