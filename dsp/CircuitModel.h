// The circuit model: the complete state of the discretised bass pre-amplifier, one per instance.
//
// Signal order of one model step: input gain, 7.162 Hz high-pass (its output is the dry tap),
// fixed fourth-order filter, presence and drive op-amp stages, two fixed third-order filters,
// blend network with level and make-up gain, 15 Hz high-pass, tone filter, 13.386 Hz high-pass,
// sign inversion. Signals are node voltages in volts around the bias point.
#pragma once

#include <emmintrin.h>

#include <type_traits>

#include "BlendNetwork.h"
#include "ControlSlot.h"
#include "DirectFormFilter.h"
#include "HighPassStage.h"
#include "OpAmpPair.h"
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

  // Brings the model to rest on a silent input at its current designs: the tone filter takes
  // its targets at once, the two op-amp stages start from empty histories and step on their rest
  // input for kSettleTime, so their poles and histories come to the operating point their
  // saturation sets; every linear stage then takes the steady state of its constant input. A silent
  // input afterwards gives an output at rest from the first step, and the state reached depends on
  // the designs alone, not on what the model held before (a state that is no longer finite
  // included).
  void Settle() noexcept;
  static constexpr double kSettleTime = 0.02;  // s

  // The settle in three parts, for a restart spread over the samples after it: BeginSettle
  // takes the tone targets, brings the stages before the op-amp stages to rest and clears the
  // op-amp histories; SettleStep steps both op-amp stages once on the rest input, as many times
  // as steps says; EndSettle brings the stages after them to rest on what they reached. The
  // three in turn are Settle, operation for operation.
  struct SettleProgress {
    double input = 0.0;   // V, the op-amp stages' rest input
    double dry = 0.0;     // V, the dry tap at rest
    double driven = 0.0;  // V, the drive stage's last output
    int steps = 0;        // op-amp steps still to make
  };
  SettleProgress BeginSettle() noexcept;
  void SettleStep(SettleProgress& progress) noexcept {
    progress.driven = driveStage.Step(presenceStage.Step(progress.input));
    --progress.steps;
  }
  void EndSettle(const SettleProgress& progress) noexcept;

  // The three fixed filters for the model rate (Hz), delay lines cleared.
  void DesignFixedFilters(double modelRate) noexcept;

  // The longest run of model steps that ProcessBlock takes at once.
  static constexpr int kMaxBlock = 512;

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

  // n model steps in time order (n ≤ kMaxBlock); each w[i] is replaced by its result, with the
  // same bits and the same final state as n ProcessSample calls.
  //
  // The stages run as a wavefront: in pass s, slot j handles sample s − j. A stage's step for
  // sample i needs only its own earlier steps and the previous stage's output for sample i, so
  // every operation sees exactly the operands it has in ProcessSample; the stages' recursions
  // just overlap in the processor instead of running one after another. The stages work on
  // local copies of their state for the whole run. Two pairs of neighbouring stages share one
  // SSE2 register each: the presence and drive stages (an OpAmpPair: lane 0 steps presence on
  // sample s − 2, lane 1 drive on sample s − 3, fed with lane 0's result of the pass before), and
  // in the same way the two fixed third-order filters (a DirectFormPair on samples s − 4 and
  // s − 5).
  void ProcessBlock(double* w, int n) noexcept {
    NothingAround none;
    ProcessBlockWith(w, n, none);
  }

  // The slot of the last stage in a pass: a sample's result is in w at the end of pass i + 9.
  static constexpr int kLastSlot = 9;

  // What a run works beside its passes (the oversampler's half-band filters): around.Before(s,
  // edge) at the start of pass s must have put sample s in w, around.After(s, edge) at its end
  // may read the results in w up to sample s − kLastSlot. Around::kLead passes run before pass 0
  // and Around::kTail after pass n + kLastSlot − 1; in an edge pass (edge is std::true_type)
  // some slot, the model's or around's, has no sample. Around::kLeadEnd: the passes from
  // n − kLeadEnd on are edge passes too.
  struct NothingAround {
    static constexpr int kLead = 0, kLeadEnd = 0, kTail = 0;
    template <class Edge>
    void Before(int, Edge) noexcept {}
    template <class Edge>
    void After(int, Edge) noexcept {}
  };

  // ProcessBlock with around's work in its passes; the model's steps are ProcessBlock's.
  template <class Around>
  void ProcessBlockWith(double* w, int n, Around& around) noexcept {
    MonoRun run(*this);
    RunPasses(run, w, n, around);
    run.Store();
  }

  // One model's stages over a run: local copies of their states and coefficients, the input
  // gain, and what the lane pairs hand on from one pass to the next (lane 0: presence's and
  // postFilterA's last result); a sample is one double of w. Store writes the states back.
  // (dsp/StereoRun.h lays two models' stages out in the lanes of one register in the same way.)
  struct MonoRun {
    using Value = double;
    explicit MonoRun(CircuitModel& m) noexcept
        : model(m),
          gain(m.input.value),
          inHp(m.inputHighPass),
          pre(m.preFilter),
          stages(m.presenceStage, m.driveStage),
          post(m.postFilterA, m.postFilterB),
          mix(m.blendNet),
          midHp(m.midHighPass),
          tone(m.toneFilter),
          outHp(m.outputHighPass) {}

    void Store() noexcept {
      model.inputHighPass = inHp;
      pre.Store(model.preFilter);
      stages.Store();
      post.Store(model.postFilterA, model.postFilterB);
      mix.Store(model.blendNet);
      model.midHighPass = midHp;
      tone.Store();
      model.outputHighPass = outHp;
    }

    static double Load(const double* w, int i) noexcept { return w[i]; }
    static void Put(double* w, int i, double v) noexcept { w[i] = v; }
    // A lane pair's input: lane 0 the first stage's sample first (0 unless live), lane 1 the
    // first stage's result of the pass before, from held.
    static __m128d PairIn(const double* w, int first, __m128d held, bool live) noexcept {
      return _mm_unpacklo_pd(_mm_set_sd(live ? w[first] : 0.0), held);
    }
    // The second stage's result, lane 1 of held, as sample second.
    static void PairOut(double* w, int second, __m128d held) noexcept {
      w[second] = _mm_cvtsd_f64(_mm_unpackhi_pd(held, held));
    }

    CircuitModel& model;
    double gain;
    HighPassStage inHp;
    DirectFormRun<4> pre;
    OpAmpPair stages;
    DirectFormPair<3> post;
    BlendRun mix;
    HighPassStage midHp;
    ToneRun tone;
    HighPassStage outHp;
    __m128d staged = _mm_setzero_pd();
    __m128d postStaged = _mm_setzero_pd();
  };

  // The wavefront's passes over a run of n samples of w, with around's work in them, on the
  // stages of run (a MonoRun, or a run of two models in lanes): Run::Value is a sample, Load and
  // Put read and write one, PairIn and PairOut feed a lane pair and take its second stage's
  // result. Every stage performs the operations of its ProcessSample step.
  template <class Run, class Around>
  static void RunPasses(Run& run, double* w, int n, Around& around) noexcept {
    typename Run::Value dry[kMaxBlock];
    // Pass s; kEdge passes test which slots have a sample, the passes in between have one in
    // every slot.
    auto pass = [&](const int s, auto edge) noexcept {
      constexpr bool kEdge = decltype(edge)::value;
      auto due = [n](int i) { return !kEdge || (i >= 0 && i < n); };
      // A lane pair of two stages in a row: it steps the first on sample first and the second
      // on sample first − 1 with the first's result of the pass before, kept in held.
      auto stepPair = [&](auto& pair, auto& held, const int first) noexcept {
        const int second = first - 1;
        if (!kEdge) {
          held = pair.Step(Run::PairIn(w, first, held, true));
          Run::PairOut(w, second, held);
        } else if (due(first) || due(second)) {
          const auto v = Run::PairIn(w, first, held, due(first));
          if (!due(second)) {
            held = pair.template StepLane<0>(v);
          } else if (!due(first)) {
            held = pair.template StepLane<1>(v);
          } else {
            held = pair.Step(v);
          }
          if (due(second)) Run::PairOut(w, second, held);
        }
      };
      around.Before(s, edge);
      int i = s;
      if (due(i)) {
        const auto x = run.inHp.Step(Run::Load(w, i) * run.gain);
        Run::Put(w, i, x);
        dry[i] = x;
      }
      if (due(--i)) Run::Put(w, i, run.pre.Step(Run::Load(w, i)));
      stepPair(run.stages, run.staged, --i);
      --i;
      stepPair(run.post, run.postStaged, --i);
      --i;
      if (due(--i)) Run::Put(w, i, run.mix.Step(Run::Load(w, i), dry[i]));
      if (due(--i)) Run::Put(w, i, run.midHp.Step(Run::Load(w, i)));
      if (due(--i)) {
        run.tone.RunUpdate();
        Run::Put(w, i, run.tone.Step(Run::Load(w, i)));
      }
      if (due(--i)) Run::Put(w, i, 0.0 - run.outHp.Step(Run::Load(w, i)));
      around.After(s, edge);
    };
    int s = -Around::kLead;
    for (; s < kLastSlot + Around::kTail; ++s) pass(s, std::true_type{});
    for (; s < n - Around::kLeadEnd; ++s) pass(s, std::false_type{});
    for (; s < n + kLastSlot + Around::kTail; ++s) pass(s, std::true_type{});
  }

 private:
  void ClearHistories() noexcept;
  void DesignHighPasses(double modelRate) noexcept;
  void DesignBlend(double modelRate) noexcept;
  void RedesignTone(double modelRate) noexcept;
};
