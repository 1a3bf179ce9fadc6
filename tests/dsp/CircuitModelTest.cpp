// The whole model step: the fresh model's response to silence, recompute behaviour, bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CircuitModel.h"

namespace {

// Nearly all tests start from a model that has gone through Initialise and then RecomputeAll at
// 88200 Hz; the first one stops after Initialise to look at the defaults. Samples then go in
// through ProcessSample or ProcessBlock, and the checks read the stages' own fields as well as the
// output. Initialise has to come first, because RecomputeAll designs the stages from the slot
// values it sets.
std::unique_ptr<CircuitModel> FreshModel(double rate) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  model->RecomputeAll(rate);
  return model;
}

TEST(CircuitModel, InitialSlotsAndFlags) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  EXPECT_EQ(model->input.value, 1.0);
  EXPECT_EQ(model->blend.value, 0.0);
  for (const ControlSlot* s :
       {&model->level, &model->low, &model->high, &model->drive, &model->presence}) {
    EXPECT_EQ(s->value, 0.5);
    EXPECT_FALSE(s->curveTaper);
  }
  EXPECT_EQ(model->inputHighPass.cutoff, 5.0);
  EXPECT_EQ(model->toneFilter.rate, 176400.0);
  EXPECT_EQ(model->toneFilter.update, ToneUpdate::Glide);
  // Compared exactly, so regrouping this product and division, here or in the model, can change
  // the last bit and fail the test.
  EXPECT_EQ(model->toneFilter.glideRate, 1 / (ToneFilter::kGlideTime * 176400.0));
}

TEST(CircuitModel, FreshModelAnswersSilenceWithTheBiasResidue) {
  auto model = FreshModel(88200.0);
  const double zero = 0.0;
  const double first = model->ProcessSample(&zero);
  double last = first;
  // The first call above was sample 1, so last ends up as the output of sample 2000.
  for (int i = 2; i <= 2000; ++i) last = model->ProcessSample(&zero);
  EXPECT_NEAR(first, -5.146e-7, 0.0005e-7);
  EXPECT_NEAR(last, -7.906e-5, 0.0005e-5);
  EXPECT_EQ(last, 0.0 - model->outputHighPass.out);
}

TEST(CircuitModel, PoleNodesStayWithinTheCurveForHugeInputs) {
  auto model = FreshModel(88200.0);
  for (int i = 0; i < 4000; ++i) {
    const double x = (i % 7 - 3) * 1e6;
    const double y = model->ProcessSample(&x);
    ASSERT_TRUE(std::isfinite(y));
    for (const OpAmpStage* s : {&model->presenceStage, &model->driveStage}) {
      // Both bounds are the curve's end values, -2.968107 and 2.976274, rounded outwards. Inputs
      // of up to ±3e6 must still leave the pole node between them.
      EXPECT_GE(s->vPredict, -2.96811);
      EXPECT_LE(s->vPredict, 2.97628);
    }
  }
}

TEST(CircuitModel, RecomputeChangedRedesignsOnlyFlaggedStages) {
  auto model = FreshModel(88200.0);
  while (model->toneFilter.update == ToneUpdate::Glide) model->toneFilter.RunUpdate();
  // With the glide run out and the flags lowered, whatever RecomputeChanged does next can come
  // only from the Set calls that follow.
  for (ControlSlot* s : {&model->input, &model->level, &model->low, &model->high, &model->drive,
                         &model->presence, &model->blend})
    s->changed = false;
  const double predIn = model->driveStage.predInN;
  const double presenceIn = model->presenceStage.predInN;
  model->drive.Set(0.9);
  model->RecomputeChanged();
  EXPECT_NE(model->driveStage.predInN, predIn);
  EXPECT_EQ(model->presenceStage.predInN, presenceIn);
  EXPECT_EQ(model->toneFilter.update, ToneUpdate::Nothing);
  EXPECT_FALSE(model->drive.changed);

  // A flagged blend leaves level's flag for the next call; low likewise leaves high's.
  model->blend.Set(0.3);
  model->level.Set(0.7);
  model->low.Set(0.1);
  model->high.Set(0.2);
  model->RecomputeChanged();
  // The blend redesign reads both slots, so level's 0.7 is already in use here although its flag
  // still stands.
  EXPECT_EQ(model->blendNet.rWet, 0.3 * 100000);
  EXPECT_EQ(model->blendNet.level, 0.7);
  EXPECT_TRUE(model->level.changed);
  EXPECT_TRUE(model->high.changed);
  EXPECT_EQ(model->toneFilter.update, ToneUpdate::Glide);
  EXPECT_EQ(model->toneFilter.high, 0.2);
  // The second call picks up the flags that the first one left standing.
  model->RecomputeChanged();
  EXPECT_FALSE(model->level.changed);
  EXPECT_FALSE(model->high.changed);
}

TEST(CircuitModel, ABlockOfStepsEqualsSingleSteps) {
  auto a = FreshModel(88200.0);
  auto b = FreshModel(88200.0);
  double block[CircuitModel::kMaxBlock];
  for (int pass = 0; pass < 8; ++pass) {
    // Alternating 37 samples with the longest block makes the state carry over from short to long
    // blocks and back.
    const int n = pass % 2 ? CircuitModel::kMaxBlock : 37;
    for (int i = 0; i < n; ++i) block[i] = 1.5 * std::sin(0.002 * (pass * 300 + i));
    for (int i = 0; i < n; ++i) {
      const double expected = b->ProcessSample(&block[i]);
      ASSERT_EQ(expected, expected);  // finite model
      block[i] = expected;
    }
    double again[CircuitModel::kMaxBlock];
    // The input is generated again because block now holds the expected outputs and ProcessBlock
    // overwrites its buffer.
    for (int i = 0; i < n; ++i) again[i] = 1.5 * std::sin(0.002 * (pass * 300 + i));
    a->ProcessBlock(again, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(again[i], block[i]) << pass << " " << i;
  }
  EXPECT_EQ(a->driveStage.sPole, b->driveStage.sPole);
  EXPECT_EQ(a->toneFilter.z[3], b->toneFilter.z[3]);
}

}  // namespace
