// bassclip: a few bars of a plucked electric-bass line as a dry DI signal, for the demo.
//
// Each note is a sum of string modes (modal synthesis): partial n rings at
// n * f0 * sqrt(1 + B n^2) (B: the stiffness of a wound bass string), starts with the amplitude
// a plucked string gives at a pickup (pluck point p, pickup point q: sin(pi n p) sin(pi n q) / n),
// and decays faster the higher it is. The pick adds a short band-limited click, the string's
// pitch sags a few cents as the pluck's extra tension dies away, and a new note or the end of a
// note damps the string within a few milliseconds. A resonant low-pass stands in for the
// pickup's inductance and a gentle high-pass for the DI box. Everything is deterministic.
#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTempo = 96.0;                     // beats per minute
constexpr double kSixteenth = 60.0 / kTempo / 4.0;  // seconds
constexpr double kStiffness = 0.00018;              // inharmonicity B of a wound E string
constexpr double kPluckPoint = 0.16;                // fraction of the string from the bridge
constexpr double kPickupPoint = 0.22;
constexpr double kPeak = 0.5;  // peak of the DI signal, about -6 dBFS

struct Note {
  int step;    // position in sixteenths from the start
  int length;  // in sixteenths
  int midi;    // 0: a muted ghost note
  double velocity;
};

// Four bars of an E-minor groove, with octave pops and ghost notes.
const std::vector<Note> kLine = {
    {0, 3, 28, 1.0},  {3, 1, 28, 0.55},  {4, 2, 40, 0.8},   {6, 2, 28, 0.9},  {8, 3, 31, 0.95},
    {11, 1, 0, 0.5},  {12, 2, 33, 0.9},  {14, 2, 35, 0.85}, {16, 3, 28, 1.0}, {19, 1, 28, 0.55},
    {20, 2, 40, 0.8}, {22, 2, 38, 0.8},  {24, 4, 36, 0.9},  {28, 2, 35, 0.8}, {30, 2, 31, 0.8},
    {32, 3, 33, 1.0}, {35, 1, 33, 0.55}, {36, 2, 45, 0.8},  {38, 2, 33, 0.9}, {40, 3, 36, 0.95},
    {43, 1, 0, 0.5},  {44, 2, 38, 0.9},  {46, 2, 40, 0.85}, {48, 3, 31, 1.0}, {51, 1, 31, 0.55},
    {52, 2, 43, 0.8}, {54, 2, 35, 0.85}, {56, 8, 28, 1.0},
};

// A small deterministic generator for timing, velocity and noise.
struct Random {
  std::uint32_t state = 0x5EED1234u;
  double Next() {  // uniform in [-1, 1)
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Adds one plucked note to out, from start for `hold` seconds, then damped.
void Pluck(std::vector<double>& out, double rate, double start, double hold, int midi,
           double velocity, Random& random) {
  const auto first = static_cast<std::size_t>(start * rate);
  const double ringOut = 0.25;  // seconds of damped tail after the release
  const auto count = static_cast<std::size_t>((hold + ringOut) * rate);
  const bool ghost = midi == 0;
  const double f0 = ghost ? 55.0 : 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  const double release = ghost ? 0.0 : hold;
  const double dampRate = ghost ? 90.0 : 45.0;  // 1/s once the string is muted

  for (int n = 1; n <= 80; ++n) {
    const double fn = n * f0 * std::sqrt(1.0 + kStiffness * n * n);
    if (fn > 0.42 * rate || fn > 12000.0) break;
    double amplitude = std::sin(kPi * n * kPluckPoint) * std::sin(kPi * n * kPickupPoint) / n;
    amplitude *= velocity * (0.85 + 0.3 * velocity * std::min(1.0, n / 12.0));
    if (ghost) amplitude *= n <= 3 ? 0.2 : 0.6;
    // Losses rise with frequency: air and the string's own damping.
    const double decay = 0.9 + 2.2e-5 * fn * fn / (1.0 + fn / 4000.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      const double sag = 1.0 + 0.0045 * velocity * std::exp(-t / 0.06);  // pitch settles
      phase += 2.0 * kPi * fn * sag / rate;
      double envelope = std::exp(-decay * t);
      if (t > release) envelope *= std::exp(-(dampRate + 0.02 * fn) * (t - release));
      const double attack = std::min(1.0, t / 0.0015);  // the pick leaves the string
      out[first + i] += amplitude * envelope * attack * std::sin(phase);
    }
  }
  // The pick's click: a few milliseconds of noise through a two-pole band-pass near 1.8 kHz.
  const double w = 2.0 * kPi * 1800.0 / rate, r = 0.93;
  double y1 = 0.0, y2 = 0.0;
  const auto clickLength = static_cast<std::size_t>(0.006 * rate);
  for (std::size_t i = 0; i < clickLength && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double x = random.Next() * std::exp(-t / 0.0012) * velocity * (ghost ? 0.05 : 0.03);
    const double y = x + 2.0 * r * std::cos(w) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    out[first + i] += y;
  }
}

// Pickup inductance and cable: a resonant low-pass (RBJ biquad); the DI's coupling: a one-pole
// high-pass at 25 Hz.
void PickupAndDi(std::vector<double>& x, double rate) {
  const double f = 3200.0, q = 1.6;
  const double w = 2.0 * kPi * f / rate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0;
  const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  const double k = std::exp(-2.0 * kPi * 25.0 / rate);
  double hpIn = 0, hpOut = 0;
  for (double& v : x) {
    const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    hpOut = k * (hpOut + y - hpIn);
    hpIn = y;
    v = hpOut;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the demo's DI bass line: four bars of a plucked electric bass.", "bassclip"};
  std::string out;
  int rate = 48000;
  std::string format = "pcm24";
  app.add_option("OUT", out, "the audio file to write (.wav, .flac, .aiff)")->required();
  app.add_option("--rate", rate, "sample rate in Hz (default 48000)")
      ->check(CLI::Range(22050, 192000));
  app.add_option("--format", format, "pcm16, pcm24, float or double (default pcm24)")
      ->check(CLI::IsMember({"pcm16", "pcm24", "float", "double"}));
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("bassclip: ") + e.what() + "\n";
  });
  CLI11_PARSE(app, argc, argv);

  const double fs = rate;
  const int steps = kLine.back().step + kLine.back().length;
  std::vector<double> signal(static_cast<std::size_t>((steps * kSixteenth + 0.6) * fs), 0.0);
  Random random;
  for (std::size_t i = 0; i < kLine.size(); ++i) {
    const Note& note = kLine[i];
    const double start = 0.05 + note.step * kSixteenth + 0.004 * random.Next();
    // Staccato: the fretting hand lifts a little before the next note.
    double hold = note.length * kSixteenth * (note.length == 1 ? 0.6 : 0.85);
    if (note.midi == 0) hold = 0.03;
    const double velocity = note.velocity * (1.0 + 0.05 * random.Next());
    Pluck(signal, fs, start, hold, note.midi, velocity, random);
  }
  PickupAndDi(signal, fs);
  double peak = 0.0;
  for (double v : signal) peak = std::max(peak, std::fabs(v));
  for (double& v : signal) v *= kPeak / peak;

  const int subtype = format == "pcm16"    ? SF_FORMAT_PCM_16
                      : format == "float"  ? SF_FORMAT_FLOAT
                      : format == "double" ? SF_FORMAT_DOUBLE
                                           : SF_FORMAT_PCM_24;
  std::string ext = out.substr(out.find_last_of('.') + 1);
  const int major = ext == "flac"                     ? SF_FORMAT_FLAC
                    : (ext == "aiff" || ext == "aif") ? SF_FORMAT_AIFF
                                                      : SF_FORMAT_WAV;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = major | subtype;
  SNDFILE* file = sf_open(out.c_str(), SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "bassclip: cannot write '%s': %s\n", out.c_str(), sf_strerror(nullptr));
    return 1;
  }
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  sf_writef_double(file, signal.data(), static_cast<sf_count_t>(signal.size()));
  sf_close(file);
  double sum = 0.0;
  for (double v : signal) sum += v * v;
  const double rms = std::sqrt(sum / static_cast<double>(signal.size()));
  std::printf("%s: %.2f s, peak %.1f dBFS, RMS %.1f dBFS\n", out.c_str(),
              static_cast<double>(signal.size()) / fs, 20.0 * std::log10(kPeak),
              20.0 * std::log10(rms));
  return 0;
}
