// The VARNO DURNEL bass overdrive: the plug-in instance.
#pragma once

#include "IPlugVST.h"

class Varno_Durnel : public IPlugVST {
 public:
  explicit Varno_Durnel(vst::HostCallback host);
  ~Varno_Durnel() override;
};
