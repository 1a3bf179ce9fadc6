// The scheduled signal path (half-band runs with skewed sections, the model's wavefront with its
// lane-paired op-amp stages and fixed filters and precomputed cubics) against the scalar reference
// kept beside it: one HalfBandFilter::Process and one CircuitModel::ProcessSample per sample. A
// table of signals, host rates, factors and control settings, on every SSE2, AVX2 and AVX-512 path
// this processor runs; every output double and every value the run wrote (State) must have the
// same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Oversampler.h"

namespace {

enum class Signal { Pluck, Hot, Silence, HighSine, Clicks };

// 0.3 s of input at the host rate, made with + − × ÷ only.
std::vector<double> Make(Signal signal, double hostRate) {
  const int frames = static_cast<int>(0.3 * hostRate);
  std::vector<double> x(frames, 0.0);
  double y1 = 0.0, y2 = 0.0, env = 0.0;
  for (int n = 0; n < frames; ++n) {
    switch (signal) {
      case Signal::Pluck:
      case Signal::Hot: {
        // Resonator near 55 Hz at 44.1 kHz, restarted every 0.1 s.
        if (n % (frames / 3) == 0) {
          y1 = 0.0;
          y2 = -0.0078;
          env = signal == Signal::Hot ? 6.0 : 0.8;
        }
        const double y = 1.99993 * y1 - y2;
        y2 = y1;
        y1 = y;
        env = env * 0.99995;
        x[n] = env * y;
        break;
      }
      case Signal::Silence:
        break;
      case Signal::HighSine: {
        // Near a quarter of the host rate: 2·cos(w) = 0.1.
        if (n == 0) y2 = -0.9987;
        const double y = 0.1 * y1 - y2;
        y2 = y1;
        y1 = y;
        x[n] = 1.5 * y;
        break;
      }
      case Signal::Clicks:
        x[n] = n % 997 == 0 ? 9.0 : (n % 997 == 1 ? -9.0 : 0.0);
        break;
    }
  }
  return x;
}

struct Setting {
  double input, drive, presence, blend, level, low, high;
};

struct Case {
  Signal signal;
  double hostRate;
  int factor;
  Setting setting;
};

struct Render {
  std::unique_ptr<CircuitModel> model = std::make_unique<CircuitModel>();
  std::unique_ptr<Oversampler> os = std::make_unique<Oversampler>();

  explicit Render(const Case& c) {
    model->Initialise();
    const Setting& s = c.setting;
    model->input.Set(s.input);
    model->drive.Set(s.drive);
    model->presence.Set(s.presence);
    model->blend.Set(s.blend);
    model->level.Set(s.level);
    model->low.Set(s.low);
    model->high.Set(s.high);
    model->RecomputeAll(c.hostRate * c.factor);
    os->SelectRoutine(c.factor);
  }
};

// One base-rate sample through the scalar reference: interpolation by zero stuffing, one model
// step per high-rate sample, decimation keeping the first of each output pair.
double Up(HalfBandFilter& f, double x, double* pair) {
  pair[0] = f.Process(x);
  pair[1] = f.Process(0.0);
  return pair[0];
}

double ReferenceSample(Render& p, int factor, double x) {
  Oversampler& os = *p.os;
  CircuitModel& m = *p.model;
  double two[2];
  if (factor == 1) return m.ProcessSample(&x);
  if (factor == 2) {
    Up(os.upTo2x, 2 * x, two);
    const double kept = os.downFrom2x.Process(m.ProcessSample(&two[0]));
    os.downFrom2x.Process(m.ProcessSample(&two[1]));
    return kept + 1e-18;
  }
  Up(os.upTo2x, 4 * x, two);
  double mid[2];
  for (int j = 0; j < 2; ++j) {
    double four[2];
    Up(os.upTo4x, two[j], four);
    mid[j] = os.downFrom4x.Process(m.ProcessSample(&four[0]));
    os.downFrom4x.Process(m.ProcessSample(&four[1]));
  }
  const double kept = os.downFrom2x.Process(mid[0]);
  os.downFrom2x.Process(mid[1]);
  return kept;
}

// Every value that processing a sample writes: each high-pass stage's history, input and
// output, each fixed filter's input and output histories, each op-amp stage's node voltages,
// histories and last table lookup, the blend network's history and node voltages, the tone
// filter's update step, coefficients, states, output and gliding vectors, and every
// half-band filter's output, branch history and section histories. (Designs, component
// values and tables are written before the run and read only.)
std::vector<double> State(const Render& p) {
  const CircuitModel& m = *p.model;
  std::vector<double> s;
  for (const HighPassStage* h : {&m.inputHighPass, &m.midHighPass, &m.outputHighPass})
    s.insert(s.end(), {h->hist, h->in, h->out});
  const auto directForm = [&s](const auto& f) {
    s.insert(s.end(), std::begin(f.x), std::end(f.x));
    s.insert(s.end(), std::begin(f.y), std::end(f.y));
  };
  directForm(m.preFilter);
  directForm(m.postFilterA);
  directForm(m.postFilterB);
  for (const OpAmpStage* o : {&m.presenceStage, &m.driveStage})
    s.insert(s.end(),
             {o->vIn, o->vPredict, o->vOut, o->vNeg, o->vLeg, o->sFeedback, o->sLeg, o->sPole,
              o->table.lastPos, o->table.lastFrac, static_cast<double>(o->table.lastIndex)});
  s.insert(s.end(), {m.blendNet.hist, m.blendNet.vMix, m.blendNet.vWet});
  const ToneFilter& t = m.toneFilter;
  s.insert(s.end(), {static_cast<double>(t.update), t.out});
  for (const auto* v : {&t.a, &t.b, &t.z, &t.aGlide, &t.bGlide})
    s.insert(s.end(), std::begin(*v), std::end(*v));
  for (const HalfBandFilter* f :
       {&p.os->upTo2x, &p.os->upTo4x, &p.os->downFrom4x, &p.os->downFrom2x}) {
    s.insert(s.end(), {f->out, f->prevB});
    for (const AllpassCascade* c : {&f->branchA, &f->branchB})
      for (const AllpassStage& st : c->stages)
        s.insert(s.end(), {st.x0, st.x1, st.x2, st.y0, st.y1, st.y2});
  }
  return s;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

constexpr Setting kMiddle = {1.0, 0.5, 0.5, 0.0, 0.5, 0.5, 0.5};
constexpr Setting kFull = {1.8, 1.0, 1.0, 0.3, 0.75, 0.9, 0.1};
constexpr Setting kClean = {0.4, 0.0, 0.0, 1.0, 0.2, 0.1, 1.0};

const Case kCases[] = {
    {Signal::Pluck, 44100.0, 2, kMiddle},   {Signal::Pluck, 48000.0, 4, kFull},
    {Signal::Pluck, 96000.0, 2, kClean},    {Signal::Hot, 44100.0, 2, kFull},
    {Signal::Hot, 44100.0, 4, kMiddle},     {Signal::Hot, 192000.0, 2, kFull},
    {Signal::Silence, 44100.0, 2, kMiddle}, {Signal::Silence, 96000.0, 4, kFull},
    {Signal::HighSine, 44100.0, 2, kFull},  {Signal::HighSine, 48000.0, 4, kClean},
    {Signal::Clicks, 44100.0, 4, kFull},    {Signal::Clicks, 96000.0, 2, kMiddle},
    {Signal::Pluck, 768000.0, 1, kFull},    {Signal::Hot, 705600.0, 1, kMiddle},
};

// The paths a case runs on: every half-band path with every model path this processor runs.
struct Paths {
  HalfBandFilter::Path halfBand;
  Oversampler::ModelPath model;
};

std::vector<Paths> RunnablePaths() {
  std::vector<Paths> all;
  for (HalfBandFilter::Path h : {HalfBandFilter::Path::Sse2, HalfBandFilter::Path::Avx2})
    for (Oversampler::ModelPath m : {Oversampler::ModelPath::Sse2, Oversampler::ModelPath::Avx2,
                                     Oversampler::ModelPath::Avx512})
      if (HalfBandFilter::Supports(h) && Oversampler::Supports(m)) all.push_back({h, m});
  return all;
}

void UsePaths(Render& r, const Paths& path) {
  for (HalfBandFilter* f : {&r.os->upTo2x, &r.os->upTo4x, &r.os->downFrom4x, &r.os->downFrom2x})
    f->UsePath(path.halfBand);
  r.os->UseModelPath(path.model);
  ASSERT_EQ(r.os->modelPath, path.model);
}

// The uneven chunks a render is handed in, each at most the routine's limit.
int ChunkAt(const Oversampler& os, int j) {
  const int most = os.MaxCount();
  const int chunks[] = {most, 1, 7, most - 1, 33};
  return chunks[j % 5];
}

TEST(ScalarReference, EveryCaseRendersWithTheSameBitsOnEveryPath) {
  const std::vector<Paths> paths = RunnablePaths();
#if VD_HALF_BAND_AVX2 && VD_MODEL_AVX2 && VD_MODEL_AVX512
  // Where the build has the wide paths, every combination of those the processor runs.
  const bool avx2 = __builtin_cpu_supports("avx2");
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512vl");
  EXPECT_EQ(paths.size(), (1u + avx2 + avx512) * (1u + avx2));
#endif
  for (const Paths& path : paths)
    for (size_t k = 0; k < std::size(kCases); ++k) {
      const Case& c = kCases[k];
      SCOPED_TRACE("case " + std::to_string(k) + ", half-band path " +
                   std::to_string(static_cast<int>(path.halfBand)) + ", model path " +
                   std::to_string(static_cast<int>(path.model)));
      Render scheduled(c), reference(c);
      UsePaths(scheduled, path);
      std::vector<double> x = Make(c.signal, c.hostRate);
      std::vector<double> expected(x.size());
      int clamped = 0;  // samples after which a stage's pole node holds an end value
      for (size_t n = 0; n < x.size(); ++n) {
        expected[n] = ReferenceSample(reference, c.factor, x[n]);
        for (const OpAmpStage* o : {&reference.model->presenceStage, &reference.model->driveStage})
          if (o->vPredict == o->table.values[o->table.clampHighIndex] ||
              o->vPredict == o->table.values[o->table.clampLowIndex])
            ++clamped;
      }
      size_t pos = 0;
      for (int j = 0; pos < x.size(); ++j) {
        const int n = static_cast<int>(
            std::min<size_t>(static_cast<size_t>(ChunkAt(*scheduled.os, j)), x.size() - pos));
        scheduled.os->Run(*scheduled.model, x.data() + pos, n);
        pos += static_cast<size_t>(n);
      }
      size_t differing = 0;
      for (size_t n = 0; n < x.size(); ++n)
        if (std::memcmp(&x[n], &expected[n], sizeof(double)) != 0) ++differing;
      EXPECT_EQ(differing, 0u);
      EXPECT_TRUE(SameBits(State(scheduled), State(reference)));
      // The case exercises the path: signal cases reach the output, hot ones drive the clamps.
      double peak = 0.0;
      for (double y : expected) peak = std::max(peak, std::fabs(y));

      if (c.signal == Signal::Silence) {
        EXPECT_LT(peak, 0.05);  // the start-up residue of the bias offsets
      } else {
        EXPECT_GT(peak, 0.1);
      }
      if (c.signal == Signal::Hot) {
        EXPECT_GT(clamped, 100);
      }
    }
}

// The two channels of a dual-mono instance in one routine call (their models in one run on the
// wider paths): each channel must get the outputs and the final state of its own run, bit for
// bit, on every path. The two carry different signals and settings, so a lane that took the
// other channel's operand would show.
TEST(ScalarReference, TwoChannelsInOneCallGiveEachChannelItsOwnBits) {
  for (const Paths& path : RunnablePaths())
    for (size_t k = 0; k < std::size(kCases); ++k) {
      const Case& a = kCases[k];
      Case b = kCases[(k + 5) % std::size(kCases)];
      b.hostRate = a.hostRate;
      b.factor = a.factor;
      b.setting = a.setting.drive == kFull.drive ? kClean : kFull;
      SCOPED_TRACE("case " + std::to_string(k) + ", half-band path " +
                   std::to_string(static_cast<int>(path.halfBand)) + ", model path " +
                   std::to_string(static_cast<int>(path.model)));
      Render pairA(a), pairB(b), monoA(a), monoB(b);
      for (Render* r : {&pairA, &pairB, &monoA, &monoB}) UsePaths(*r, path);
      std::vector<double> xa = Make(a.signal, a.hostRate);
      std::vector<double> xb = Make(b.signal, b.hostRate);
      std::vector<double> ya = xa, yb = xb;
      size_t pos = 0;
      for (int j = 0; pos < xa.size(); ++j) {
        const int n = static_cast<int>(
            std::min<size_t>(static_cast<size_t>(ChunkAt(*pairA.os, j)), xa.size() - pos));
        monoA.os->Run(*monoA.model, ya.data() + pos, n);
        monoB.os->Run(*monoB.model, yb.data() + pos, n);
        pairA.os->RunPair({{pairA.os.get(), pairB.os.get()},
                           {pairA.model.get(), pairB.model.get()},
                           {xa.data() + pos, xb.data() + pos}},
                          n);
        pos += static_cast<size_t>(n);
      }
      EXPECT_TRUE(SameBits(xa, ya));
      EXPECT_TRUE(SameBits(xb, yb));
      EXPECT_TRUE(SameBits(State(pairA), State(monoA)));
      EXPECT_TRUE(SameBits(State(pairB), State(monoB)));
      EXPECT_FALSE(SameBits(xa, xb));
    }
}

}  // namespace
