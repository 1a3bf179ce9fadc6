// What the renderer's process tests share: running a program and capturing what it prints,
// audio files written and read with libsndfile, a test folder per test, the plug-ins the audio
// tests run with, and reading plotted values back from an SVG.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace render_test {

using Bytes = std::vector<std::uint8_t>;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes ReadBytes(const fs::path& p) {
  const std::string s = Slurp(p);
  return {s.begin(), s.end()};
}

inline void WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A short bass-like test signal: two decaying partials and a little noise, peak about 0.4.
inline std::vector<double> TestSignal(int frames, double rate, double amplitude = 0.3) {
  std::vector<double> x(static_cast<std::size_t>(frames));
  std::uint32_t seed = 12345;
  for (int i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = i / rate;
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.01;
    x[static_cast<std::size_t>(i)] =
        amplitude * std::exp(-3.0 * t) *
            (std::sin(2 * M_PI * 55.0 * t) + 0.4 * std::sin(2 * M_PI * 110.0 * t)) +
        noise;
  }
  return x;
}

inline void WriteAudio(const fs::path& path, const std::vector<double>& interleaved, int channels,
                       int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
  sf_close(f);
}

struct Audio {
  SF_INFO info{};
  std::vector<double> samples;  // interleaved
};

inline Audio ReadAudio(const fs::path& path) {
  Audio a;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return a;
  }
  a.samples.resize(static_cast<std::size_t>(a.info.frames * a.info.channels));
  sf_readf_double(f, a.samples.data(), a.info.frames);
  sf_close(f);
  return a;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vd-render-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A program run with its output captured; standard input is empty.
  Result RunProgram(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& env = "") {
    std::string cmd = env.empty() ? "" : env + " ";
    cmd += ShellQuote(exe);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    return RunShell(cmd + " </dev/null");
  }
  Result Run(const std::vector<std::string>& args, const std::string& env = "") {
    return RunProgram(VD_RENDER_EXE, args, env);
  }
  // A shell command line, with its standard output and error captured.
  Result RunShell(const std::string& command) {
    const std::string cmd = "{ " + command + "; } >" + ShellQuote((dir / ".stdout").string()) +
                            " 2>" + ShellQuote((dir / ".stderr").string());
    Result r;
    const int status = std::system(cmd.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir / ".stdout");
    r.err = Slurp(dir / ".stderr");
    fs::remove(dir / ".stdout");
    fs::remove(dir / ".stderr");
    return r;
  }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  // Names in the folder, the captured output excluded.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void MonoInput(const std::string& name, int format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                 int frames = 24000, double amplitude = 0.3) {
    WriteAudio(P(name), TestSignal(frames, 48000.0, amplitude), 1, 48000, format);
  }

  fs::path dir;
};

// Plug-ins the audio tests run with: the test effect, and the real plug-in when it is built.
inline std::vector<std::string> Plugins() {
  std::vector<std::string> list = {VD_DUMMY_PLUGIN};
#ifdef VD_REAL_PLUGIN
  list.push_back(VD_REAL_PLUGIN);
#endif
  return list;
}

class RenderWithPlugin : public RenderTest, public ::testing::WithParamInterface<std::string> {};

inline std::string PluginName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param.find("varno-durnel") != std::string::npos ? "real" : "test_effect";
}

// The value a curve of plot frame `frame` takes at the x of one of its x-axis labels ("100",
// "1k", "-18"), read back from the SVG through the frame's first two y-axis labels (each sits 4
// units below its grid line); logAxis for a logarithmic y axis.
inline double PlottedAt(const std::string& svg, const std::string& frame, const std::string& tick,
                        bool logAxis = false) {
  const std::string head = "<g id=\"" + frame + "-axes\">";
  const std::size_t axes = svg.find(head);
  EXPECT_NE(axes, std::string::npos) << frame;
  const std::size_t end = svg.find("-axes\">", axes + head.size());  // the next frame
  auto number = [&](std::size_t from, const char* name) {
    return std::stod(svg.substr(svg.find(name, from) + std::strlen(name)));
  };
  const std::size_t first = svg.find("class=\"ytick\"", axes),
                    second = svg.find("class=\"ytick\"", first + 1);
  const double vA = number(first, "\">"), yA = number(first, "y=\"") - 4.0;
  const double vB = number(second, "\">"), yB = number(second, "y=\"") - 4.0;
  double x = -1.0;
  for (std::size_t at = svg.find("class=\"xtick\"", axes); at < end;
       at = svg.find("class=\"xtick\"", at + 1)) {
    const std::size_t text = svg.find('>', at) + 1;
    if (svg.compare(text, tick.size() + 1, tick + "<") == 0) x = number(at, "x=\"");
  }
  EXPECT_GE(x, 0.0) << frame << " has no label " << tick;
  // The nearest point of any run of the frame's curve.
  const std::string run = "<polyline class=\"curve\" data-frame=\"" + frame + "\"";
  EXPECT_NE(svg.find(run), std::string::npos) << frame;
  double bestX = 1e9, bestY = 0.0;
  for (std::size_t curve = svg.find(run); curve != std::string::npos;
       curve = svg.find(run, curve + 1)) {
    std::istringstream points(svg.substr(svg.find("points=\"", curve) + 8));
    for (std::string pair; points >> pair && pair.find(',') != std::string::npos;) {
      const double px = std::stod(pair), py = std::stod(pair.substr(pair.find(',') + 1));
      if (std::fabs(px - x) < std::fabs(bestX - x)) bestX = px, bestY = py;
    }
  }
  if (logAxis)
    return std::pow(10.0,
                    std::log10(vA) + (std::log10(vB) - std::log10(vA)) * (bestY - yA) / (yB - yA));
  return vA + (vB - vA) * (bestY - yA) / (yB - yA);
}

inline double PlottedGainAt(const std::string& svg, const std::string& tick) {
  return PlottedAt(svg, "response", tick);
}

}  // namespace render_test
