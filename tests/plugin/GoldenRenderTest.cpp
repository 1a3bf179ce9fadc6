// A fixed render pinned to one 64-bit hash of every output double and the final state: a bass
// line through every control, both Quality settings, bypass and a host-rate change, in uneven
// blocks. Any change to the arithmetic of the signal path, however small, changes the hash.
//
// Pinned again when every restart began to bring the model to rest from empty op-amp
// histories (no more start-up thump from the op-amps' bias settling through the high-passes),
// the tone filter moved to its accumulator form with a glide of 5 ms at every rate, the glide's
// arrival test became relative, and the 2x-4x half-band pair started empty each time Quality
// HI comes back. On this render: the first 50 ms moved by 2.2e-5 of the peak (the old
// start-up residue), the stretches at unchanged settings by 4e-8 to 9e-7, a tone move by up to
// 9.1e-3 (the 5 ms glide, at 1.0 s); after a Quality switch or the rate change the model now
// starts from rest instead of ringing on through redesigned filters, so the note that plays
// on differs by up to 0.22 of the peak (3.31 s, after the switch at 3.3 s). On a steady bass
// line at 44.1 and 48 kHz the output differs by at most 1.7e-4 of its peak after 50 ms and
// 8e-6 after 100 ms; the response at 100 Hz, 1 kHz and 5 kHz moved by less than 0.001 dB.
//
// Pinned again when a restart came to finish at the first processed sample, taking every
// setting made before it: the instance now comes to rest with the Level pot already tapered
// (the first 50 ms moved by 3.3e-11 of the peak, 2.3e-13 up to 0.1 s, 2e-14 up to 0.5 s,
// nothing after), and the Quality switch at 3.3 s settles with Blend already at 10 (3.3e-12
// of the peak at 3.30 s, 2.8e-14 after 3.35 s). The other restarts carry no other setting and
// kept their bits.
//
// Beside it, GoldenRenderTable.inc keeps a hash of the output of every kWindow frames and of
// each stage's state at the first block end after those frames. On a mismatch the test names
// the first window whose output differs and the stages, in signal order, whose state differs
// at the first block end where any does. After a deliberate change of the output, pin the new
// hash and rewrite the table: run this test with VD_GOLDEN_TABLE_OUT=<path of the table>.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "PluginHarness.h"

using namespace testing_support;

namespace {

constexpr double kRate = 44100.0;
constexpr std::uint64_t kGoldenHash = 0x6290f19f9c5f7688ULL;
constexpr int kWindow = 1024;  // frames per row of the table
constexpr int kStages = 14;    // the stages of StageStates

struct GoldenRow {
  int frame;                      // the block end the stage hashes were taken at
  std::uint64_t output;           // the window's output doubles
  std::uint32_t stages[kStages];  // each stage's state at that block end, signal order
};

#include "GoldenRenderTable.inc"

// Plucked notes (E1, A1, D2, G1) from two-pole resonators, built with + − × ÷ only so that the
// input is the same on every build: a note rings at 2·cos(w) = kTwoCos[k], starts from
// sin(w) = kSin[k] and decays by kDecay per sample.
std::vector<double> PluckedLine(int frames) {
  constexpr double kTwoCos[4] = {1.999965543, 1.999938595, 1.999890637, 1.999951261};
  constexpr double kSin[4] = {0.005869972, 0.007836092, 0.010457537, 0.006981260};
  constexpr double kPeak[4] = {0.7, 1.6, 0.4, 3.5};  // the last note drives both clamps hard
  constexpr double kDecay = 0.99994;
  constexpr int kNoteLength = 11025;
  std::vector<double> x(frames);
  double y1 = 0.0, y2 = 0.0, env = 0.0;
  for (int n = 0; n < frames; ++n) {
    const int note = (n / kNoteLength) % 4;
    if (n % kNoteLength == 0) {
      y1 = 0.0;
      y2 = -kSin[note];
      env = kPeak[note];
    }
    const double y = kTwoCos[note] * y1 - y2;
    y2 = y1;
    y1 = y;
    env = env * kDecay;
    x[n] = env * (y + y * y * 0.15);     // with a little second harmonic
    if (n % 44100 >= 40000) x[n] = 0.0;  // a stretch of silence every second
  }
  return x;
}

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ULL;

template <class Iterator>
std::uint64_t Fnv1a(std::uint64_t h, Iterator begin, Iterator end) {
  for (Iterator it = begin; it != end; ++it) {
    const double v = *it;
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  }
  return h;
}

std::uint64_t Fnv1a(std::uint64_t h, const std::vector<double>& values) {
  return Fnv1a(h, values.begin(), values.end());
}

std::vector<GoldenRow> WindowRows(const std::vector<double>& output,
                                  const std::vector<GoldenRow>& snapshots) {
  std::vector<GoldenRow> rows = snapshots;
  for (size_t w = 0; w < rows.size(); ++w) {
    const size_t end = std::min(output.size(), (w + 1) * kWindow);
    rows[w].output = Fnv1a(kFnvStart, output.begin() + w * kWindow, output.begin() + end);
  }
  return rows;
}

std::string Hex(std::uint64_t v, int digits) {
  char text[20];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(v));
  return text;
}

// The table as GoldenRenderTable.inc holds it.
std::string TableSource(std::uint64_t hash, const std::vector<GoldenRow>& rows,
                        const std::vector<StageState>& stages) {
  std::ostringstream out;
  out << "// Written by GoldenRenderTest (VD_GOLDEN_TABLE_OUT=<this file>); not edited by hand.\n"
         "// A row per "
      << kWindow
      << " frames: the first block end after them, the hash of their output, and each\n"
         "// stage's state hash at that block end (the 64-bit hash folded to 32 bits).\n"
         "constexpr std::uint64_t kGoldenTableHash = "
      << Hex(hash, 16) << "ULL;\nconstexpr const char* kGoldenStages[kStages] = {";
  for (size_t i = 0; i < stages.size(); ++i)
    out << (i % 5 == 0 ? "\n    " : " ") << '"' << stages[i].name << "\",";
  out << "\n};\nconstexpr GoldenRow kGoldenRows[] = {\n";
  for (const GoldenRow& r : rows) {
    out << "    {" << r.frame << ", " << Hex(r.output, 16) << "ULL,\n     {";
    for (int i = 0; i < kStages; ++i)
      out << (i == 0 ? "" : i % 7 == 0 ? ",\n      " : ", ") << Hex(r.stages[i], 8) << 'u';
    out << "}},\n";
  }
  out << "};\n";
  return out.str();
}

// Where the render first departs from the table, or "" where it does not.
std::string FirstDifference(const std::vector<GoldenRow>& rows) {
  std::ostringstream out;
  const size_t n = std::size(kGoldenRows);
  if (rows.size() != n) {
    out << "The render has " << rows.size() << " windows, the table " << n << ". ";
  }
  const size_t common = std::min(rows.size(), n);
  size_t w = 0;
  while (w < common && rows[w].output == kGoldenRows[w].output) ++w;
  if (w < common) {
    const int first = static_cast<int>(w) * kWindow;
    out << "The output first differs in frames " << first << " to " << first + kWindow - 1 << " ("
        << first / kRate << " s into the render). ";
  }
  size_t r = 0;
  auto sameStates = [&](size_t i) {
    return rows[i].frame == kGoldenRows[i].frame &&
           std::equal(std::begin(rows[i].stages), std::end(rows[i].stages),
                      std::begin(kGoldenRows[i].stages));
  };
  while (r < common && sameStates(r)) ++r;
  if (r < common) {
    out << "The state first differs after frame " << rows[r].frame - 1;
    int shown = 0;
    for (int i = 0; i < kStages; ++i) {
      if (rows[r].stages[i] == kGoldenRows[r].stages[i]) continue;
      out << (shown == 0 ? ", first in " : shown == 1 ? "; then in " : ", ") << kGoldenStages[i];
      ++shown;
    }
    out << " (signal order).";
  }
  return out.str();
}

TEST(GoldenRender, OutputAndFinalStateKeepTheirBits) {
  struct Event {
    double time;  // s
    int param;    // -1: footswitch click, -2: host rate 48 kHz
    double value;
  };
  const Event events[] = {
      {0.5, kDrive, 9.0},   {0.5, kPresence, 8.0}, {1.0, kLow, 1.5},     {1.0, kHigh, 9.0},
      {1.3, kBlend, 6.0},   {1.3, kLevel, 7.5},    {1.6, -1, 0.0},       {1.8, -1, 0.0},
      {2.0, kQuality, 1.0}, {2.5, kDrive, 2.0},    {2.5, kLow, 8.0},     {2.5, kHigh, 2.0},
      {2.5, kInput, 1.8},   {3.0, kQuality, 0.0},  {3.3, kQuality, 1.0}, {3.3, kBlend, 10.0},
      {3.6, -1, 0.0},       {3.7, -1, 0.0},        {3.8, -2, 0.0},       {3.8, kPresence, 0.0},
  };
  constexpr double kLength = 4.2;  // s
  const int frames = static_cast<int>(kLength * kRate);
  const std::vector<double> input = PluckedLine(frames);
  const int blocks[] = {512, 1, 77, 256, 1000, 3, 129};

  auto plug = OpenedPlug();
  std::vector<double> output;
  output.reserve(frames);
  ASSERT_EQ(StageStates(*plug).size(), size_t{kStages});
  ASSERT_LE(*std::max_element(std::begin(blocks), std::end(blocks)), kWindow);
  std::vector<GoldenRow> snapshots((frames + kWindow - 1) / kWindow, GoldenRow{});
  int nextRow = 0;
  int pos = 0;
  int nextBlock = 0;
  size_t nextEvent = 0;
  while (pos < frames) {
    while (nextEvent < std::size(events) &&
           static_cast<int>(events[nextEvent].time * kRate) <= pos) {
      const Event& e = events[nextEvent++];
      if (e.param == -1) {
        plug->ClickFootswitch();
      } else if (e.param == -2) {
        plug->SetHostRate(48000.0);
        plug->Reset();
      } else {
        plug->SetPlain(e.param, e.value);
      }
    }
    int end = pos + blocks[nextBlock++ % std::size(blocks)];
    if (nextEvent < std::size(events))
      end = std::min(end, static_cast<int>(events[nextEvent].time * kRate));
    end = std::min(end, frames);
    const std::vector<double> in(input.begin() + pos, input.begin() + end);
    const std::vector<double> out = plug->Run(in, end - pos);
    output.insert(output.end(), out.begin(), out.end());
    pos = end;
    // The states after the first block end at or after a window's last frame; no block is
    // longer than kWindow, so a block completes one window at most.
    if (nextRow < static_cast<int>(snapshots.size()) &&
        pos >= std::min(frames, (nextRow + 1) * kWindow)) {
      GoldenRow& row = snapshots[nextRow++];
      row.frame = pos;
      const std::vector<StageState> stages = StageStates(*plug);
      for (int i = 0; i < kStages; ++i) {
        const std::uint64_t sh = Fnv1a(kFnvStart, stages[i].values);
        row.stages[i] = static_cast<std::uint32_t>(sh ^ (sh >> 32));
      }
    }
  }
  ASSERT_EQ(nextRow, static_cast<int>(snapshots.size()));
  ASSERT_EQ(static_cast<int>(output.size()), frames);
  EXPECT_FALSE(plug->Bypassed());

  std::uint64_t h = kFnvStart;
  h = Fnv1a(h, output);
  h = Fnv1a(h, StateSnapshot(*plug));
  EXPECT_EQ(h, kGoldenHash) << std::hex << h;

  const std::vector<GoldenRow> rows = WindowRows(output, snapshots);
  if (const char* path = std::getenv("VD_GOLDEN_TABLE_OUT")) {
    std::FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr) << "cannot write " << path;
    const std::string text = TableSource(h, rows, StageStates(*plug));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    EXPECT_TRUE(std::fclose(f) == 0 && written) << "cannot write " << path;
  }
  EXPECT_EQ(kGoldenTableHash, kGoldenHash) << "GoldenRenderTable.inc belongs to another render";
  const std::vector<StageState> stages = StageStates(*plug);
  for (int i = 0; i < kStages; ++i) EXPECT_STREQ(stages[i].name, kGoldenStages[i]);
  const std::string difference = FirstDifference(rows);
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
