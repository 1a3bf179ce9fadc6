// Parameter changes, rate changes and restarts as the instance maps them onto the model.
#include "PluginHarness.h"

using namespace testing_support;

namespace {

TEST(ControlMapping, OpeningAppliesTheDefaults) {
  auto plug = OpenedPlug();
  const CircuitModel& m = plug->Circuit();
  // Quality starts at 0, which runs the model at twice the host rate: 2 × 44100 = 88200.
  EXPECT_EQ(m.rate, 88200.0);
  EXPECT_EQ(plug->Oversampling(), 2);
  // Level is tapered, not divided by ten: its default of 5 gives about 0.095, while the ends still
  // map to exactly 0 and 1.
  EXPECT_NEAR(m.level.value, 0.094999999986225, 1e-15);
  EXPECT_EQ(m.blendNet.level, m.level.value);
  EXPECT_EQ(m.drive.value, 0.5);
  EXPECT_EQ(m.blendNet.rWet, 0.0);
  EXPECT_FALSE(plug->Bypassed());
}

TEST(ControlMapping, ControlsReachTheirSlots) {
  auto plug = OpenedPlug();
  const CircuitModel& m = plug->Circuit();
  // Input arrives unscaled, whereas the tone knobs below are divided by ten (2.0 becomes 0.2).
  plug->SetPlain(kInput, 2.0);
  EXPECT_EQ(m.input.value, 2.0);
  plug->SetPlain(kLevel, 10.0);
  EXPECT_EQ(m.blendNet.level, 1.0);
  plug->SetPlain(kLevel, 0.0);
  EXPECT_EQ(m.blendNet.level, 0.0);
  plug->SetPlain(kBlend, 10.0);
  EXPECT_EQ(m.blendNet.rDry, 0.0);
  plug->SetPlain(kLow, 2.0);
  plug->SetPlain(kHigh, 9.0);
  EXPECT_EQ(m.toneFilter.low, 0.2);
  EXPECT_EQ(m.toneFilter.high, 0.9);
  plug->SetPlain(kPresence, 10.0);
  EXPECT_EQ(m.presenceStage.rLeg, 3300.0);
}

TEST(ControlMapping, MovesBelowOneMillionthDoNotRedesign) {
  auto plug = OpenedPlug();
  const OpAmpStage& drive = plug->Circuit().driveStage;
  // Taken by value, because drive is a reference that follows the live stage.
  const double designed = drive.predInN;
  // The scaled value moves from 0.5 to 0.5000009, less than 1e-6, so it is stored but the
  // coefficients stay.
  plug->SetPlain(kDrive, 5.000009);
  EXPECT_EQ(plug->Circuit().drive.value, 5.000009 / 10.0);
  EXPECT_EQ(drive.predInN, designed);
  // 0.500002 is more than 1e-6 from both 0.5 and the stored 0.5000009, so a redesign is due
  // whichever of them it is compared with.
  plug->SetPlain(kDrive, 5.00002);
  // Redesigning a copy with the same rate and position repeats the same arithmetic, which allows
  // exact comparison.
  OpAmpStage fresh = drive;
  fresh.DesignOpAmpStage(88200.0, 5.00002 / 10.0);
  EXPECT_NE(drive.predInN, designed);
  EXPECT_EQ(drive.predInN, fresh.predInN);
  EXPECT_EQ(drive.rLeg, fresh.rLeg);
}

TEST(ControlMapping, QualityRestartsOnlyWhenItChanges) {
  auto plug = OpenedPlug();
  plug->Run(BassSignal(2000), 256);

  // (A restart may put a model restarted ahead of time in the place of the one that ran:
  // the model is looked up afresh after each.)
  plug->SetPlain(kQuality, 1);
  EXPECT_TRUE(plug->RestartPending());
  plug->Run({0.0}, 1);  // the restart is over at the next processed sample
  EXPECT_EQ(plug->Circuit().rate, 176400.0);
  EXPECT_EQ(plug->Oversampling(), 4);
  EXPECT_EQ(plug->GetOversampler().routine, &Oversampler::Process4x);
  plug->Run(BassSignal(500), 256);
  const std::vector<double> settled = StateSnapshot(*plug);
  const HalfBandFilter upTo4x = plug->GetOversampler().upTo4x;

  plug->SetPlain(kQuality, 1);  // the same value: no restart
  plug->SetPlain(kDrive, 7.0);  // another control: no restart
  EXPECT_FALSE(plug->RestartPending());
  EXPECT_TRUE(SameBits(StateSnapshot(*plug), settled));

  plug->SetPlain(kQuality, 0);
  plug->Run({0.0}, 1);
  EXPECT_EQ(plug->Circuit().rate, 88200.0);
  EXPECT_EQ(plug->GetOversampler().routine, &Oversampler::Process2x);
  EXPECT_FALSE(SameBits(StateSnapshot(*plug), settled));  // warmed up at the new rate
  // The factor-4 filters wait, untouched, for the next switch.
  EXPECT_EQ(plug->GetOversampler().upTo4x.prevB, upTo4x.prevB);
  EXPECT_EQ(plug->GetOversampler().upTo4x.branchA.stages[3].y0, upTo4x.branchA.stages[3].y0);
}

TEST(ControlMapping, ResetAtAnUnchangedRateTouchesNothing) {
  auto plug = OpenedPlug();
  // Leaves nonzero state behind, so that a restart would be visible in the snapshot.
  plug->Run(BassSignal(3000), 512);
  const std::vector<double> before = StateSnapshot(*plug);
  plug->Reset();
  plug->Reset();
  EXPECT_TRUE(SameBits(StateSnapshot(*plug), before));
}

TEST(ControlMapping, ResetReratesForANewHostRate) {
  auto plug = OpenedPlug();
  plug->SetHostRate(48000.0);
  plug->Reset();
  EXPECT_EQ(plug->HostRate(), 48000.0);
  plug->Run({0.0}, 1);
  EXPECT_EQ(plug->Circuit().rate, 96000.0);
  plug->SetPlain(kQuality, 1);
  plug->Run({0.0}, 1);
  EXPECT_EQ(plug->Circuit().rate, 192000.0);
  EXPECT_EQ(plug->Circuit().inputHighPass.g, 2e-6 / (1 / 192000.0));
}

TEST(ControlMapping, TheModelRateFollowsTheHostRateAndQuality) {
  // Four times only up to a model rate of 768 kHz; above a host rate of 384 kHz the model runs
  // at the host rate itself.
  struct Row {
    double host;
    int quality;
    double model;
    Oversampler::Routine routine;
  };
  const Row rows[] = {
      {48000, 0, 96000, &Oversampler::Process2x},   {48000, 1, 192000, &Oversampler::Process4x},
      {192000, 1, 768000, &Oversampler::Process4x}, {192001, 1, 384002, &Oversampler::Process2x},
      {384000, 1, 768000, &Oversampler::Process2x}, {384001, 0, 384001, &Oversampler::Process1x},
      {768000, 1, 768000, &Oversampler::Process1x}};
  for (const Row& r : rows) {
    auto plug = OpenedPlug();
    plug->SetHostRate(r.host);
    plug->Reset();
    plug->SetPlain(kQuality, r.quality);
    plug->Run(std::vector<double>(1, 0.0), 1);  // the restart finishes at the first sample
    EXPECT_EQ(plug->Circuit().rate, r.model) << r.host << " Hz, Quality " << r.quality;
    EXPECT_EQ(plug->GetOversampler().routine, r.routine) << r.host << " Hz, Quality " << r.quality;
  }
}

TEST(ControlMapping, TheBypassParameterNeverBypasses) {
  auto plug = OpenedPlug();
  const std::vector<double> bass = BassSignal(2000);
  plug->SetPlain(kBypass, 1.0);
  EXPECT_FALSE(plug->Bypassed());
  // Bypass passes the input through bit for bit, so any difference proves the model is still
  // processing.
  EXPECT_FALSE(SameBits(plug->Run(bass, 512), bass));
  plug->ClickFootswitch();
  EXPECT_TRUE(plug->Bypassed());
  EXPECT_TRUE(SameBits(plug->Run(bass, 512), bass));
  plug->SetPlain(kBypass, 0.0);  // the parameter does not release it either
  EXPECT_TRUE(plug->Bypassed());
  plug->ClickFootswitch();
  EXPECT_FALSE(plug->Bypassed());
}

TEST(ControlMapping, AnyParameterChangePicksUpTheLatch) {
  auto plug = OpenedPlug();
  plug->FootswitchLatch().Toggle();
  EXPECT_FALSE(plug->Bypassed());  // not before the next change
  plug->SetPlain(kLow, 3.0);
  EXPECT_TRUE(plug->Bypassed());
  plug->FootswitchLatch().Toggle();
  plug->SetPlain(kLow, 3.0);
  EXPECT_FALSE(plug->Bypassed());
}

}  // namespace
