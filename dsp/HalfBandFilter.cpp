#include "HalfBandFilter.h"

namespace {
// Allpass coefficients, stage 1 first; the same table in every filter of the oversampler.
constexpr double kBranchA[AllpassCascade::kStages] = {0.07711507983241622, 0.4820706250610472,
                                                      0.7968204713315797, 0.9412514277740471};
constexpr double kBranchB[AllpassCascade::kStages] = {0.2659685265210946, 0.6651041532634957,
                                                      0.8841015085506159, 0.9820054141886075};
}  // namespace

HalfBandFilter::HalfBandFilter() noexcept {
  for (int i = 0; i < AllpassCascade::kStages; ++i) {
    branchA.stages[i].a = kBranchA[i];
    branchB.stages[i].a = kBranchB[i];
  }
}
