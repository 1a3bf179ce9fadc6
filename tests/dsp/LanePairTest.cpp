// The lane-paired steps against the stages' own steps: same outputs, same states, same record of
// the last lookup, bit for bit, through the linear range, both clamps, NaN and a lane stepped
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "CircuitModel.h"

namespace {

// Two copies of the same state get the same input, one through OpAmpPair or DirectFormRun, the
// other through the stage's or filter's own Step. Outputs are compared sample by sample, while the
// stored state is compared only after Store has brought it back from the run object. Equality here
// means equal bits: a NaN matches a NaN with the same payload, and 0.0 does not match -0.0.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The order fixes the index printed on a failure: 7 is sPole, and 8 to 10 are the table's record
// of its last lookup.
std::vector<double> OpAmpState(const OpAmpStage& s) {
  return {s.vIn,
          s.vPredict,
          s.vOut,
          s.vNeg,
          s.vLeg,
          s.sFeedback,
          s.sLeg,
          s.sPole,
          s.table.lastPos,
          s.table.lastFrac,
          static_cast<double>(s.table.lastIndex)};
}

void ExpectSameState(const OpAmpStage& a, const OpAmpStage& b) {
  const std::vector<double> x = OpAmpState(a), y = OpAmpState(b);
  for (size_t k = 0; k < x.size(); ++k) EXPECT_TRUE(Same(x[k], y[k])) << k;
}

// Lane 0 is the low half of the register, which the store puts first in memory; the unaligned
// store lets a plain array receive it.
double Lane(__m128d v, int lane) {
  double out[2];
  _mm_storeu_pd(out, v);
  return out[lane];
}

// An input that runs through the linear range, into both clamps, and includes a NaN.
double Drive(int n) {
  if (n == 150) return std::numeric_limits<double>::quiet_NaN();
  // Each stretch of 97 samples has 60 at amplitude 0.3 and 37 at 4.0. For n = 70 the result is
  // 4.0·sin(3.5), about -1.4.
  return (n % 97 < 60 ? 0.3 : 4.0) * std::sin(0.05 * n);
}

TEST(OpAmpPair, EachLaneStepsLikeItsStage) {
  auto paired = std::make_unique<CircuitModel>();
  auto single = std::make_unique<CircuitModel>();
  for (CircuitModel* m : {paired.get(), single.get()}) {
    m->Initialise();
    m->RecomputeAll(88200.0);
  }
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // A new pair for each run has to take up the state that the previous run's Store wrote into
    // the stages.
    OpAmpPair pair(paired->presenceStage, paired->driveStage);
    for (int n = 0; n < 300; ++n) {
      const double x0 = Drive(n + 300 * run);
      // Lane 1 runs seven samples ahead at twice the amplitude, so swapped lanes would show. It
      // meets the NaN at n = 143 of each run, lane 0 only at n = 150 of the first.
      const double x1 = n == 151 ? 0.0 : 2.0 * Drive(n + 7);  // the second lane after a NaN
      __m128d y;
      double expected0 = 0.0, expected1 = 0.0;
      if (run == 1 && n % 5 == 0) {  // lane 0 alone
        // _mm_set_pd takes the high lane first, so x0 lands in lane 0. The drive stage's reference
        // is not stepped here, so lane 1 must keep its state too.
        y = pair.StepLane<0>(_mm_set_pd(x1, x0));
        expected0 = single->presenceStage.Step(x0);
        EXPECT_TRUE(Same(Lane(y, 0), expected0)) << n;
      } else if (run == 1 && n % 5 == 1) {  // lane 1 alone
        y = pair.StepLane<1>(_mm_set_pd(x1, x0));
        expected1 = single->driveStage.Step(x1);
        EXPECT_TRUE(Same(Lane(y, 1), expected1)) << n;
      } else {
        y = pair.Step(_mm_set_pd(x1, x0));
        expected0 = single->presenceStage.Step(x0);
        expected1 = single->driveStage.Step(x1);
        ASSERT_TRUE(Same(Lane(y, 0), expected0)) << n;
        ASSERT_TRUE(Same(Lane(y, 1), expected1)) << n;
      }
    }
    pair.Store();
    ExpectSameState(paired->presenceStage, single->presenceStage);
    ExpectSameState(paired->driveStage, single->driveStage);
  }
}

TEST(OpAmpPair, ARunWithoutInterpolationKeepsTheLastLookup) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  model->RecomputeAll(88200.0);
  const double x = 0.2;
  model->presenceStage.Step(x);
  const double before = model->presenceStage.table.lastPos;
  OpAmpPair pair(model->presenceStage, model->driveStage);
  // Lane 0 is never stepped by this pair, so Store must leave the presence stage with the lookup
  // record made by the direct Step above.
  for (int n = 0; n < 50; ++n) pair.StepLane<1>(_mm_set_pd(0.1, 0.0));
  pair.Store();
  EXPECT_TRUE(Same(model->presenceStage.table.lastPos, before));
}

TEST(DirectFormRun, StepsLikeTheFilter) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  model->RecomputeAll(88200.0);
  // The copy is taken before the run starts, so both begin with the same coefficients and history.
  DirectFormFilter<4> reference = model->preFilter;
  DirectFormRun<4> run(model->preFilter);
  for (int n = 0; n < 200; ++n) {
    const double x = std::sin(0.07 * n);
    ASSERT_TRUE(Same(run.Step(x), reference.Step(x))) << n;
  }
  run.Store(model->preFilter);
  for (int k = 0; k <= 4; ++k) {
    EXPECT_TRUE(Same(model->preFilter.x[k], reference.x[k])) << k;
    EXPECT_TRUE(Same(model->preFilter.y[k], reference.y[k])) << k;
  }
}

// The two fixed third-order filters as one pair: each lane gives its filter's bits, stepped
// together or alone, and the pair writes back the delay lines the filters reach on their own.
TEST(DirectFormPair, EachLaneStepsLikeItsFilter) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  model->RecomputeAll(176400.0);
  DirectFormFilter<3> referenceA = model->postFilterA;
  DirectFormFilter<3> referenceB = model->postFilterB;
  DirectFormPair<3> pair(model->postFilterA, model->postFilterB);
  double peak = 0.0;
  for (int n = 0; n < 400; ++n) {
    const double x0 = Drive(n);
    const double x1 = n == 151 ? 0.0 : 3.0 * std::sin(0.02 * n);
    const int alone = n % 7;  // 1: lane 0 alone, 2: lane 1 alone, otherwise both
    const __m128d y = alone == 1   ? pair.StepLane<0>(_mm_set_pd(x1, x0))
                      : alone == 2 ? pair.StepLane<1>(_mm_set_pd(x1, x0))
                                   : pair.Step(_mm_set_pd(x1, x0));
    if (alone != 2) {
      ASSERT_TRUE(Same(Lane(y, 0), referenceA.Step(x0))) << n;
    }
    if (alone != 1) {
      ASSERT_TRUE(Same(Lane(y, 1), referenceB.Step(x1))) << n;
    }
    if (n < 150) peak = std::max(peak, std::fabs(Lane(y, 1)));
  }
  EXPECT_GT(peak, 1.0);  // lane 1 carries its 3 V sine through the notch
  pair.Store(model->postFilterA, model->postFilterB);
  for (int k = 0; k <= 3; ++k) {
    EXPECT_TRUE(Same(model->postFilterA.x[k], referenceA.x[k])) << k;
    EXPECT_TRUE(Same(model->postFilterA.y[k], referenceA.y[k])) << k;
    EXPECT_TRUE(Same(model->postFilterB.x[k], referenceB.x[k])) << k;
    EXPECT_TRUE(Same(model->postFilterB.y[k], referenceB.y[k])) << k;
  }
}

}  // namespace
