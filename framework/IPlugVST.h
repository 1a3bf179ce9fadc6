// The VST 2.4 adapter: fills the host's effect record and turns dispatcher opcodes into calls on
// the plug-in base. (Shell; the host conversation builds on it.)
#pragma once

#include "IPlugBase.h"
#include "vst/VstAbi.h"

class IPlugVST : public IPlugBase {
 public:
  IPlugVST(vst::HostCallback host, int nParams, const char* channelIOStr, int nPresets,
           const char* effectName, const char* productName, const char* mfrName,
           int vendorVersion, int uniqueID, int mfrID, int latency, bool plugDoesMidi,
           bool plugDoesChunks, bool plugIsInst)
      : IPlugBase(nParams, channelIOStr, nPresets, effectName, productName, mfrName,
                  vendorVersion, uniqueID, mfrID, latency, plugDoesMidi, plugDoesChunks,
                  plugIsInst),
        mHost(host) {}

 protected:
  vst::HostCallback mHost;
};
