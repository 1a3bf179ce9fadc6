// The circuit model: the complete state of the discretised bass pre-amplifier, one per instance.
//
// Signal order of one model step: input gain, 7.162 Hz high-pass (its output is the dry tap),
// fixed fourth-order filter, presence and drive op-amp stages, two fixed third-order filters,
// blend network with level and make-up gain, 15 Hz high-pass, tone filter, 13.386 Hz high-pass,
// sign inversion. Signals are node voltages in volts around the bias point.
#pragma once

#include "BlendNetwork.h"
#include "ControlSlot.h"
#include "DirectFormFilter.h"
#include "HighPassStage.h"
#include "OpAmpStage.h"
#include "ToneFilter.h"

struct CircuitModel {
  // The controls as the circuit uses them. input.value is read by every step; the others reach
  // the stages through their designs.
  ControlSlot input, level, low, high, drive, presence, blend;

  HighPassStage inputHighPass;      // stage 2, also the dry tap
  DirectFormFilter<4> preFilter;    // stage 3
  OpAmpStage presenceStage;         // stage 4
  OpAmpStage driveStage;            // stage 5
  DirectFormFilter<3> postFilterA;  // stage 6
  DirectFormFilter<3> postFilterB;  // stage 7
  BlendNetwork blendNet;            // stage 8
  HighPassStage midHighPass;        // stage 9
  ToneFilter toneFilter;            // stage 10
  HighPassStage outputHighPass;     // stage 11

  double rate = 0.0;  // Hz, the model rate the coefficients were computed for

  // The starting state: every history zero, both saturation tables built, the tone filter's
  // first targets designed, the slots at their initial positions. No stage coefficient is set;
  // RecomputeAll does that for the model rate.
  void Initialise() noexcept;

  // Every stage's coefficients for the model rate (Hz) and the current slots. Clears the fixed
  // filters' delay lines and no other state; leaves the change flags as they are.
  void RecomputeAll(double modelRate) noexcept;

  // Redesigns the stages whose slots are flagged, for the current rate, consuming the flags.
  void RecomputeChanged() noexcept;

  // The three fixed filters for the model rate (Hz), delay lines cleared.
  void DesignFixedFilters(double modelRate) noexcept;

  // The longest run of model steps that ProcessBlock takes at once.
  static constexpr int kMaxBlock = 256;

  // One model step. Reads *p and never writes through it.
  double ProcessSample(const double* p) noexcept {
    double w = *p;
    ProcessBlock(&w, 1);
    return w;
  }

  // n model steps in time order (n ≤ kMaxBlock); each w[i] is replaced by its result.
  //
  // The stages run as a wavefront: in pass s, slot j handles sample s − j. A stage's step for
  // sample i needs only its own earlier steps and the previous stage's output for sample i, so
  // every operation sees exactly the operands it has in n ProcessSample calls and gives the same
  // bits; the stages' recursions just overlap in the processor instead of running one after
  // another.
  void ProcessBlock(double* w, int n) noexcept {
    double dry[kMaxBlock];
    constexpr int kLastSlot = 9;
    for (int s = 0; s < n + kLastSlot; ++s) {
      int i = s;
      if (i < n) {
        w[i] = inputHighPass.Step(w[i] * input.value);
        dry[i] = w[i];
      }
      if (--i >= 0 && i < n) w[i] = preFilter.Step(w[i]);
      if (--i >= 0 && i < n) w[i] = presenceStage.Step(w[i]);
      if (--i >= 0 && i < n) w[i] = driveStage.Step(w[i]);
      if (--i >= 0 && i < n) w[i] = postFilterA.Step(w[i]);
      if (--i >= 0 && i < n) w[i] = postFilterB.Step(w[i]);
      if (--i >= 0 && i < n) w[i] = blendNet.Step(w[i], dry[i]);
      if (--i >= 0 && i < n) w[i] = midHighPass.Step(w[i]);
      if (--i >= 0 && i < n) {
        toneFilter.RunUpdate();
        w[i] = toneFilter.Step(w[i]);
      }
      if (--i >= 0 && i < n) w[i] = 0.0 - outputHighPass.Step(w[i]);
    }
  }

 private:
  void DesignHighPasses(double modelRate) noexcept;
  void DesignBlend(double modelRate) noexcept;
  void RedesignTone(double modelRate) noexcept;
};
