#include "Render.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "Files.h"
#include "PresetFile.h"

namespace render {

const std::vector<KnobOption>& KnobOptions() {
  static const std::vector<KnobOption> knobs = {
      {"--input", "Input", 0.0, 2.0, false},     {"--level", "Level", 0.0, 10.0, false},
      {"--drive", "Drive", 0.0, 10.0, false},    {"--low", "Low", 0.0, 10.0, false},
      {"--high", "High", 0.0, 10.0, false},      {"--presence", "Presence", 0.0, 10.0, false},
      {"--blend", "Blend", 0.0, 10.0, false},    {nullptr, "Bypass", 0.0, 1.0, true},
      {"--quality", "Quality", 0.0, 1.0, true},
  };
  return knobs;
}

const KnobOption* FindKnob(const std::string& param) {
  for (const KnobOption& knob : KnobOptions()) {
    if (param == knob.param) return &knob;
  }
  return nullptr;
}

void ApplySettings(PluginInstance& plugin, const Settings& settings) {
  if (!settings.stateFile.empty()) LoadState(plugin, settings.stateFile);
  std::vector<std::pair<int, const std::pair<std::string, std::string>*>> ordered;
  for (const auto& value : settings.values) {
    const int index = plugin.FindParam(value.first);
    if (index < 0) {
      throw Error("plug-in " + Quoted(plugin.Path()) + " has no parameter " +
                  Quoted(value.first));
    }
    ordered.emplace_back(index, &value);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, value] : ordered) {
    if (!plugin.SetParameterText(index, value->second)) {
      throw Error("plug-in refused " + value->first + " value " + Quoted(value->second));
    }
  }
}

namespace {

struct Container {
  const char* ext;
  int major;
};
constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV}, {"aif", SF_FORMAT_AIFF},
    {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC}, {"ogg", SF_FORMAT_OGG},
    {"oga", SF_FORMAT_OGG},   {"au", SF_FORMAT_AU},     {"snd", SF_FORMAT_AU},
    {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64},
};

int SubtypeFor(const std::string& format) {
  static const std::map<std::string, int> subtypes = {{"pcm16", SF_FORMAT_PCM_16},
                                                      {"pcm24", SF_FORMAT_PCM_24},
                                                      {"float", SF_FORMAT_FLOAT},
                                                      {"double", SF_FORMAT_DOUBLE}};
  const auto it = subtypes.find(format);
  if (it == subtypes.end()) throw Error("unknown sample format " + Quoted(format));
  return it->second;
}

int MajorFor(const std::string& out) {
  const std::string ext = Extension(out);
  for (const Container& c : kContainers) {
    if (ext == c.ext) return c.major;
  }
  throw Error("output " + Quoted(out) + " has an unknown extension " + Quoted("." + ext) +
              " (use .wav, .aiff, .flac, .ogg, .au, .caf, .w64 or .rf64)");
}

bool Valid(int major, int subtype, int channels, int rate) {
  SF_INFO info{};
  info.format = major | subtype;
  info.channels = channels;
  info.samplerate = rate;
  return sf_format_check(&info) != 0;
}

// The output's sample format: --format, else the input's when the container can hold it, else
// the nearest one it can.
int ChooseSubtype(int major, int inputSubtype, const Settings& settings, int channels, int rate,
                  const std::string& out) {
  if (!settings.format.empty()) {
    const int subtype = SubtypeFor(settings.format);
    if (!Valid(major, subtype, channels, rate)) {
      throw Error("output " + Quoted(out) + " cannot hold sample format " + settings.format);
    }
    return subtype;
  }
  for (const int subtype : std::initializer_list<int>{inputSubtype, SF_FORMAT_VORBIS, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16,
                      SF_FORMAT_FLOAT}) {
    if (Valid(major, subtype, channels, rate)) return subtype;
  }
  throw Error("output " + Quoted(out) + " cannot be written with " + std::to_string(channels) +
              " channels at " + std::to_string(rate) + " Hz");
}

// The largest value an integer format stores without clipping, 0 for float formats.
double IntegerFullScale(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 127.0 / 128.0;
    case SF_FORMAT_PCM_16:
      return 32767.0 / 32768.0;
    case SF_FORMAT_PCM_24:
      return 8388607.0 / 8388608.0;
    case SF_FORMAT_PCM_32:
      return 2147483647.0 / 2147483648.0;
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1.0;
    default:
      return 0.0;
  }
}

class InputFile {
 public:
  explicit InputFile(const std::string& path) : mPath(path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw Error("input " + Quoted(path) + " does not exist");
    if (std::filesystem::is_directory(path, ec)) throw Error("input " + Quoted(path) + " is a folder");
    mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
    if (!mFile) {
      throw Error("input " + Quoted(path) + " is not a readable audio file: " +
                  sf_strerror(nullptr));
    }
  }
  ~InputFile() {
    if (mFile) sf_close(mFile);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  SNDFILE* File() const { return mFile; }
  const SF_INFO& Info() const { return mInfo; }

 private:
  std::string mPath;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
};

class OutputFile {
 public:
  OutputFile(PendingFile& pending, SF_INFO info) {
    mFile = sf_open_fd(pending.ReleaseFd(), SFM_WRITE, &info, SF_TRUE);
    if (!mFile) {
      throw Error("cannot write " + Quoted(pending.Target()) + ": " + sf_strerror(nullptr));
    }
  }
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  SNDFILE* File() const { return mFile; }
  int Close() {
    int result = 0;
    if (mFile) result = sf_close(mFile);
    mFile = nullptr;
    return result;
  }

 private:
  SNDFILE* mFile = nullptr;
};

}  // namespace

void CheckOutputName(const std::string& in, const std::string& out, const Settings& settings) {
  MajorFor(out);
  if (!settings.format.empty()) SubtypeFor(settings.format);
  if (SameFile(in, out)) throw Error("output " + Quoted(out) + " is the input file");
}

std::int64_t InputFrames(const std::string& in) { return InputFile(in).Info().frames; }
int InputRate(const std::string& in) { return InputFile(in).Info().samplerate; }

std::string Decibels(double x) {
  if (!(x > 0.0)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(x));
  return text;
}

RenderReport RenderFile(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                        const std::string& in, const std::string& out, Progress* progress) {
  CheckOutputName(in, out, settings);
  InputFile input(in);
  const SF_INFO& inInfo = input.Info();
  if (settings.channel < 0 || settings.channel >= inInfo.channels) {
    throw Error("input " + Quoted(in) + " has " + std::to_string(inInfo.channels) +
                " channel(s); there is no channel " + std::to_string(settings.channel));
  }
  const int channels = settings.mono ? 1 : 2;
  const int major = MajorFor(out);
  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = channels;
  outInfo.format = major | ChooseSubtype(major, inInfo.format & SF_FORMAT_SUBMASK, settings,
                                         channels, inInfo.samplerate, out);
  const double fullScale = IntegerFullScale(outInfo.format & SF_FORMAT_SUBMASK);

  PluginInstance plugin(module, inInfo.samplerate, settings.blockSize);
  ApplySettings(plugin, settings);

  PendingFile pending(out);
  OutputFile output(pending, outInfo);
  if (fullScale > 0.0) sf_command(output.File(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // No PEAK chunk: it carries the time of writing, and the same render must give the same file.
  sf_command(output.File(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

  const auto block = static_cast<std::size_t>(settings.blockSize);
  const auto inChannels = static_cast<std::size_t>(inInfo.channels);
  std::vector<double> interleaved(block * inChannels);
  std::vector<double> mono(block);
  std::vector<std::vector<double>> outs(static_cast<std::size_t>(plugin.NumOutputs()),
                                        std::vector<double>(block));
  std::vector<double*> outPtrs;
  for (auto& o : outs) outPtrs.push_back(o.data());
  std::vector<double> written(block * static_cast<std::size_t>(channels));

  RenderReport report;
  report.out = out;
  report.sampleRate = inInfo.samplerate;
  double sumSquares = 0.0;
  for (;;) {
    const sf_count_t got =
        sf_readf_double(input.File(), interleaved.data(), static_cast<sf_count_t>(block));
    if (got <= 0) break;
    const auto n = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < n; ++i) {
      mono[i] = interleaved[i * inChannels + static_cast<std::size_t>(settings.channel)];
    }
    plugin.Process(mono.data(), outPtrs.data(), static_cast<int>(n));
    const std::vector<double>& left = outs[0];
    const std::vector<double>& right = outs.size() > 1 ? outs[1] : outs[0];
    for (std::size_t i = 0; i < n; ++i) {
      const double magnitude = std::fabs(left[i]);
      report.peak = std::max(report.peak, magnitude);
      sumSquares += left[i] * left[i];
      if (fullScale > 0.0 && (left[i] > fullScale || left[i] < -1.0)) {
        ++report.clipped;
        report.clipPeak = std::max(report.clipPeak, magnitude);
      }
      if (channels == 1) {
        written[i] = left[i];
      } else {
        written[2 * i] = left[i];
        written[2 * i + 1] = right[i];
      }
    }
    if (sf_writef_double(output.File(), written.data(), got) != got) {
      throw Error("cannot write " + Quoted(out) + ": " + sf_strerror(output.File()));
    }
    report.frames += got;
    if (progress) progress->Add(got);
  }
  if (sf_error(input.File()) != SF_ERR_NO_ERROR) {
    throw Error("input " + Quoted(in) + " cannot be read: " + sf_strerror(input.File()));
  }
  if (output.Close() != 0) throw Error("cannot write " + Quoted(out));
  plugin.Close();
  pending.Commit();
  if (report.frames > 0) report.rms = std::sqrt(sumSquares / static_cast<double>(report.frames));
  return report;
}

}  // namespace render
