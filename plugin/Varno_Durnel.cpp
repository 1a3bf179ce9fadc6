#include "Varno_Durnel.h"

#include "Identity.h"
#include "Parameters.h"

Varno_Durnel::Varno_Durnel(vst::HostCallback host)
    : IPlugVST(host, kNumParams, identity::kChannelIO, identity::kNumPrograms,
               identity::kEffectName, identity::kProductName, identity::kVendorName,
               identity::kVendorVersion, identity::kUniqueID, identity::kMfrID,
               identity::kLatency, false, false, false) {
  DefineParameters(*this);
  MakeDefaultPreset(identity::kMakerWebDomain, 1);
}

Varno_Durnel::~Varno_Durnel() = default;
