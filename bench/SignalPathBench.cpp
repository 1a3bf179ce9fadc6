// Cost of the signal path at a 44.1 kHz host rate: per host sample and as a real-time factor
// (seconds of audio per CPU second), at both Quality settings, on a bass line and on long
// silence, and through the VST 2.4 float call; the half-band filter, the model's run and the
// oversampler's routine on each model path alone; plus one tone design and one full restart.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <vector>

#include "BassLine.h"
#include "CircuitModel.h"
#include "HalfBandFilter.h"
#include "Oversampler.h"
#include "Parameters.h"
#include "ToneFilter.h"
#include "IPlugVST.h"
#include "Varno_Durnel.h"

namespace {

constexpr double kHostRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kSilenceLead = 10 * 44100;  // 10 s of zeros before silence is measured

std::vector<double> BassLine(int frames) { return ::BassLine(frames, kHostRate); }

// channels: 2 for a dual-mono instance (each input through a model of its own).
std::unique_ptr<Varno_Durnel> OpenedInstance(int quality, int channels = 1) {
  auto plug = std::make_unique<Varno_Durnel>();
  plug->SetBusInputs(channels);
  for (int i = 0; i < kNumParams; ++i) plug->OnParamChange(i);
  plug->GetParam(kQuality)->Set(quality);
  plug->OnParamChange(kQuality);
  return plug;
}

void Process(Varno_Durnel& plug, double* in, double* out0, double* out1, int frames) {
  double* inputs[2] = {in, in};
  double* outputs[2] = {out0, out1};
  plug.ProcessDoubleReplacing(inputs, outputs, frames);
}

// range(0): Quality; range(1): 0 bass line, 1 silence; range(2): the input channels, 2 for dual
// mono (the same signal into both models).
void BM_Process(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const bool silence = state.range(1) != 0;
  auto plug = OpenedInstance(quality, static_cast<int>(state.range(2)));
  const int length = 8 * static_cast<int>(kHostRate);
  std::vector<double> input = silence ? std::vector<double>(length, 0.0) : BassLine(length);
  std::vector<double> out0(length), out1(length);
  if (silence) {
    std::vector<double> zeros(kSilenceLead, 0.0), sink(kSilenceLead);
    Process(*plug, zeros.data(), sink.data(), sink.data(), kSilenceLead);
  }
  int pos = 0;
  for (auto _ : state) {
    Process(*plug, input.data() + pos, out0.data() + pos, out1.data() + pos, kBlock);
    benchmark::DoNotOptimize(out0[pos]);
    pos += kBlock;
    if (pos + kBlock > length) pos = 0;
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["realtime_x"] =
      benchmark::Counter(kBlock / kHostRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Process)
    ->ArgNames({"quality", "silence", "channels"})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 0, 2})
    ->Args({1, 0, 2});

// The same bass line through the VST 2.4 record's float call: the edge's conversions on top of
// BM_Process at Quality LO.
void BM_ProcessFloat(benchmark::State& state) {
  IPlugVST adapter(nullptr, OpenedInstance(0));
  vst::AEffect* effect = adapter.GetAEffect();
  effect->dispatcher(effect, vst::effSetBlockSize, 0, kBlock, nullptr, 0.0f);
  const int length = 8 * static_cast<int>(kHostRate);
  const std::vector<double> bass = BassLine(length);
  std::vector<float> input(bass.begin(), bass.end()), out0(length), out1(length);
  int pos = 0;
  for (auto _ : state) {
    float* inputs[2] = {input.data() + pos, input.data() + pos};
    float* outputs[2] = {out0.data() + pos, out1.data() + pos};
    effect->processReplacing(effect, inputs, outputs, kBlock);
    benchmark::DoNotOptimize(out0[pos]);
    pos += kBlock;
    if (pos + kBlock > length) pos = 0;
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessFloat);

// The two parts of the routines alone: one half-band filter over a run, and the circuit model
// over a run of model steps (a bass line at 88.2 kHz), per sample.
void BM_HalfBandRun(benchmark::State& state) {
  auto filter = std::make_unique<HalfBandFilter>();
  std::vector<double> x = BassLine(HalfBandFilter::kMaxBlock);
  for (auto _ : state) {
    filter->ProcessBlock(x.data(), HalfBandFilter::kMaxBlock);
    benchmark::DoNotOptimize(x[0]);
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      HalfBandFilter::kMaxBlock * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HalfBandRun);

void BM_ModelRun(benchmark::State& state) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  model->RecomputeAll(2 * kHostRate);
  const std::vector<double> bass = BassLine(8 * static_cast<int>(kHostRate));
  std::vector<double> x(CircuitModel::kMaxBlock);
  size_t pos = 0;
  for (auto _ : state) {
    for (int i = 0; i < CircuitModel::kMaxBlock; ++i) x[i] = bass[pos + i];
    model->ProcessBlock(x.data(), CircuitModel::kMaxBlock);
    benchmark::DoNotOptimize(x[0]);
    pos += CircuitModel::kMaxBlock;
    if (pos + CircuitModel::kMaxBlock > bass.size()) pos = 0;
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      CircuitModel::kMaxBlock * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModelRun);

// The oversampler's routine on one model path (the half-band filters on their fastest), per
// host sample: the paths side by side in one run. range(0): factor; range(1): ModelPath.
void BM_Routine(benchmark::State& state) {
  const auto path = static_cast<Oversampler::ModelPath>(state.range(1));
  if (!Oversampler::Supports(path)) {
    state.SkipWithError("model path not supported here");
    return;
  }
  const int factor = static_cast<int>(state.range(0));
  auto model = std::make_unique<CircuitModel>();
  auto os = std::make_unique<Oversampler>();
  model->Initialise();
  model->RecomputeAll(factor * kHostRate);
  os->SelectRoutine(factor);
  os->UseModelPath(path);
  const std::vector<double> bass = BassLine(8 * static_cast<int>(kHostRate));
  const int count = os->MaxCount();
  std::vector<double> x(count);
  size_t pos = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) x[i] = bass[pos + i];
    os->Run(*model, x.data(), count);
    benchmark::DoNotOptimize(x[0]);
    pos += static_cast<size_t>(count);
    if (pos + static_cast<size_t>(count) > bass.size()) pos = 0;
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      count * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Routine)
    ->ArgNames({"factor", "model"})
    ->ArgsProduct({{2, 4}, {0, 1, 2}});  // ModelPath Sse2, Avx2, Avx512

void BM_DesignTone(benchmark::State& state) {
  auto tone = std::make_unique<ToneFilter>();
  tone->Initialise();
  tone->rate = 2 * kHostRate;
  int i = 0;
  for (auto _ : state) {
    tone->low = (i & 1) ? 0.2 : 0.7;
    tone->high = (i & 2) ? 0.9 : 0.4;
    tone->DesignTone();
    benchmark::DoNotOptimize(tone->aTarget[3]);
    ++i;
  }
}
BENCHMARK(BM_DesignTone);

// A full restart: every design for the model rate, the settling and the 2000-step warm-up
// (and one processed frame).
// range(0): host rate (Hz); range(1): Quality. The audio thread waits for it.
class RestartAt : public Varno_Durnel {
 public:
  explicit RestartAt(double rate) {
    SetSampleRate(rate);
    Reset();
  }
};

void BM_Restart(benchmark::State& state) {
  RestartAt plug(static_cast<double>(state.range(0)));
  for (int i = 0; i < kNumParams; ++i) plug.OnParamChange(i);
  plug.GetParam(kQuality)->Set(static_cast<double>(state.range(1)));
  plug.OnParamChange(kQuality);
  // The restart made on the audio thread itself, as when no model restarted ahead of time is
  // at hand.
  plug.SetOffersEnabled(false);
  // A restart finishes at the next processed sample: one frame of silence carries it.
  double in[1] = {0.0}, in2[1] = {0.0}, out0[1], out1[1];
  double* inputs[2] = {in, in2};
  double* outputs[2] = {out0, out1};
  for (auto _ : state) {
    plug.OnParamsRestored();
    plug.ProcessDoubleReplacing(inputs, outputs, 1);
  }
  state.SetLabel("Restart at " + std::to_string(state.range(0)) + " Hz, Quality " +
                 std::to_string(state.range(1)));
}
BENCHMARK(BM_Restart)
    ->ArgNames({"rate", "quality"})
    ->ArgsProduct({{8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000,
                    352800, 384000, 705600, 768000},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
