// The nine parameters: their indices (ParamIndices.h), their definition from the one table
// (ParamTable.h), and the one mapping of their plain values into the circuit.
#pragma once

#include "ParamIndices.h"

class IPlugBase;
struct CircuitModel;

// Defines every parameter of the plug-in in index order; each then holds its default.
void DefineParameters(IPlugBase& plug);

// The circuit's control slots from the plain values of Input to Blend (values[kInput] to
// values[kBlend]): Input is a gain as it is, the six pots turn 0 to 10 and the circuit takes
// their positions 0 to 1, Level through the audio taper. Slots that move are flagged for the
// redesign (CircuitModel::RecomputeChanged); nothing is designed here.
void MapControls(const double* values, CircuitModel& circuit);
