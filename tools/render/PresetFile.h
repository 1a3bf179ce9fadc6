// The state files a VST 2.4 host exchanges, read into and written from a running instance.
//
// .fxp and .fxb are the standard preset files: big-endian records that start with 'CcnK', the
// size of the rest, a kind ('FxCk' a program as normalised floats, 'FPCh' a program as an
// opaque chunk, 'FxBk' a bank of 'FxCk' programs, 'FBCh' a bank as an opaque chunk), a format
// version, the plug-in's unique ID and version, then the count of parameters or programs.
// .bin is the plug-in's own 80-byte program block: the bytes of effGetChunk, kept exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VstHost.h"

namespace render {

enum class StateFormat { Fxp, Fxb, Bin };

// By extension; throws Error for anything else.
StateFormat StateFormatFor(const std::string& path);

// Reads the file and applies it as a host does: parameter lists through setParameter, opaque
// chunks through effSetChunk. Throws Error naming the file when it is truncated, is of
// another kind, belongs to another plug-in or is refused by the plug-in.
void LoadState(PluginInstance& plugin, const std::string& path);

// The file's bytes for the instance's current state. Plug-ins that announce chunks get the
// chunk forms, the others the parameter-list forms.
std::vector<std::uint8_t> SaveState(PluginInstance& plugin, StateFormat format);

}  // namespace render
