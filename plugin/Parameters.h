// The nine parameters: their indices (ParamIndices.h) and their definition.
#pragma once

#include "ParamIndices.h"

class IPlugBase;

// Defines every parameter of the plug-in in index order; each then holds its default.
void DefineParameters(IPlugBase& plug);
