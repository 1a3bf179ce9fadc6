// The editor's bitmaps built into the plug-in: embedded in the binary on Linux (the source
// this folder generates), the DLL's "PNG" resources on Windows (plugin/win). The plug-in hands
// them to the panel it builds.
#pragma once

#include "IBitmap.h"

const ResourceModule& VarnoImageResources();
