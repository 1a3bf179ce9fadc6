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

  HighPassStage inputHighPass;     // stage 2, also the dry tap
  DirectFormFilter<4> preFilter;   // stage 3
  OpAmpStage presenceStage;        // stage 4
  OpAmpStage driveStage;           // stage 5
  DirectFormFilter<3> postFilterA; // stage 6
  DirectFormFilter<3> postFilterB; // stage 7
  BlendNetwork blendNet;           // stage 8
  HighPassStage midHighPass;       // stage 9
  ToneFilter toneFilter;           // stage 10
  HighPassStage outputHighPass;    // stage 11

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

  // One model step. Reads *p and never writes through it.
  double ProcessSample(const double* p) noexcept {
    double w = *p * input.value;
    w = inputHighPass.Step(w);
    const double dry = w;
    w = preFilter.Step(w);
    w = presenceStage.Step(w);
    w = driveStage.Step(w);
    w = postFilterA.Step(w);
    w = postFilterB.Step(w);
    w = blendNet.Step(w, dry);
    w = midHighPass.Step(w);
    toneFilter.RunUpdate();
    w = toneFilter.Step(w);
    w = outputHighPass.Step(w);
    return 0.0 - w;
  }

 private:
  void DesignHighPasses(double modelRate) noexcept;
  void DesignBlend(double modelRate) noexcept;
  void RedesignTone(double modelRate) noexcept;
};
