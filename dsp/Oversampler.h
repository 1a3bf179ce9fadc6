// The oversampler around the circuit model: zero stuffing and half-band interpolation to twice
// or four times the base rate, one model step per high-rate sample, half-band decimation back.
#pragma once

#include "CircuitModel.h"
#include "HalfBandFilter.h"

struct Oversampler {
  // One base-rate sample: reads *sample, runs the model, stores the result back in *sample.
  using Routine = void (*)(Oversampler& os, CircuitModel& model, double* sample) noexcept;

  Routine routine = &Process2x;
  int factor = 2;            // the factor routine serves; the routines do not read it
  HalfBandFilter upTo2x;     // base → 2x, both factors
  HalfBandFilter upTo4x;     // 2x → 4x, factor 4 only
  HalfBandFilter downFrom4x; // 4x → 2x, factor 4 only
  HalfBandFilter downFrom2x; // 2x → base, both factors

  // Factor 2 selects Process2x, 4 selects Process4x.
  void SelectRoutine(int oversampling) noexcept {
    factor = oversampling;
    routine = oversampling == 4 ? &Process4x : &Process2x;
  }

  void Run(CircuitModel& model, double* sample) noexcept { routine(*this, model, sample); }

  static void Process2x(Oversampler& os, CircuitModel& model, double* sample) noexcept {
    Run2x(os, model, sample);
  }
  static void Process4x(Oversampler& os, CircuitModel& model, double* sample) noexcept {
    Run4x(os, model, sample);
  }

  // The two routines for any model with a ProcessSample(const double*) step.
  // Two model steps; the output carries a further offset of 1e-18.
  template <class Model>
  static void Run2x(Oversampler& os, Model& model, double* sample) noexcept {
    const double x = *sample;
    double s0 = os.upTo2x.Process(2 * x);
    double s1 = os.upTo2x.Process(0);
    s0 = model.ProcessSample(&s0);
    s1 = model.ProcessSample(&s1);
    const double t = os.downFrom2x.Process(s0);
    os.downFrom2x.Process(s1);
    *sample = t + 1e-18;
  }

  // Four model steps; no offset at the end.
  template <class Model>
  static void Run4x(Oversampler& os, Model& model, double* sample) noexcept {
    const double x = *sample;
    const double u0 = os.upTo2x.Process(4 * x);
    const double u1 = os.upTo2x.Process(0);
    double s0 = os.upTo4x.Process(u0);
    double s1 = os.upTo4x.Process(0);
    double s2 = os.upTo4x.Process(u1);
    double s3 = os.upTo4x.Process(0);
    s0 = model.ProcessSample(&s0);
    s1 = model.ProcessSample(&s1);
    s2 = model.ProcessSample(&s2);
    s3 = model.ProcessSample(&s3);
    const double mid0 = os.downFrom4x.Process(s0);
    os.downFrom4x.Process(s1);
    const double mid1 = os.downFrom4x.Process(s2);
    os.downFrom4x.Process(s3);
    *sample = os.downFrom2x.Process(mid0);
    os.downFrom2x.Process(mid1);
  }
};
