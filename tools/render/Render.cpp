#include "Render.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "Files.h"
#include "Identity.h"
#include "PresetFile.h"
#include "Quantiser.h"

namespace render {

namespace {

constexpr vst::int32 kOwnPluginId = vst::FourCC('V', 'd', 'r', 'n');
constexpr long long kUnsizedChunk = 0x7FFFF000;  // bytes; see Truncation

}  // namespace

// Our plug-in refuses a rate it is not sound at, which a VST 2.4 host cannot see: the words for
// that, or "" when the instance runs at its rate.
std::string RateProblem(const PluginInstance& plugin) {
  const double rate = plugin.SampleRate();
  if (plugin.UniqueID() != kOwnPluginId ||
      (rate >= identity::kMinHostRate && rate <= identity::kMaxHostRate))
    return "";
  // The text has no subject, so the caller puts one in front: "the plot" in ApplySettings, the
  // input's name in RenderFile.
  return "has a sample rate of " + std::to_string(static_cast<long long>(rate)) +
         " Hz; VARNO DURNEL runs at " + std::to_string(static_cast<int>(identity::kMinHostRate)) +
         " to " + std::to_string(static_cast<int>(identity::kMaxHostRate)) + " Hz";
}

void ApplySettings(PluginInstance& plugin, const Settings& settings) {
  // (A render names its input before this; a plot is named here.)
  if (const std::string problem = RateProblem(plugin); !problem.empty())
    throw Error("the plot " + problem);
  if (!settings.stateFile.empty()) LoadState(plugin, settings.stateFile);
  const bool own = plugin.UniqueID() == kOwnPluginId;
  std::vector<std::pair<int, const ParamValue*>> ordered;
  for (const ParamValue& value : settings.values) {
    int index = value.index;
    if (value.name.empty()) {
      if (index < 0 || index >= plugin.NumParams()) {
        throw UsageError("plug-in " + Quoted(plugin.Path()) + " has no parameter " +
                         std::to_string(index) + " (it has " + std::to_string(plugin.NumParams()) +
                         ", from 0)");
      }
    } else {
      index = plugin.FindParam(value.name);
      if (index < 0) {
        throw UsageError("plug-in " + Quoted(plugin.Path()) + " has no parameter " +
                         Quoted(value.name) + " (see --list-params)");
      }
    }
    if (own) {
      if (const KnobOption* knob = FindKnob(plugin.ParamName(index)); knob && knob->flag) {
        const std::string problem = ValueTextProblem(value.text, *knob);
        if (!problem.empty()) throw UsageError(std::string(knob->param) + ": " + problem);
      }
    }
    ordered.emplace_back(index, &value);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, value] : ordered) {
    if (!plugin.SetParameterText(index, value->text)) {
      throw UsageError("plug-in refused " + plugin.ParamName(index) + " value " +
                       Quoted(value->text));
    }
  }
}

namespace {

// Ties a name, used both as a file extension and as a --type value, to libsndfile's major format.
// Several spellings may share one format.
struct Container {
  const char* ext;
  int major;
};
constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV},  {"aif", SF_FORMAT_AIFF},
    {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC}, {"ogg", SF_FORMAT_OGG},
    {"oga", SF_FORMAT_OGG},   {"au", SF_FORMAT_AU},     {"snd", SF_FORMAT_AU},
    {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64},
};
constexpr const char* kContainerList = ".wav, .aiff, .flac, .ogg, .au, .caf, .w64 or .rf64";

int SubtypeFor(const std::string& format) {
  static const std::map<std::string, int> subtypes = {{"pcm16", SF_FORMAT_PCM_16},
                                                      {"pcm24", SF_FORMAT_PCM_24},
                                                      {"float", SF_FORMAT_FLOAT},
                                                      {"double", SF_FORMAT_DOUBLE}};
  const auto it = subtypes.find(format);
  if (it == subtypes.end()) throw Error("unknown sample format " + Quoted(format));
  return it->second;
}

// The match is exact and without a dot: "wav" is found, ".wav" is not. 0 means unknown, which
// works because the major formats in the table are nonzero.
int ContainerFor(const std::string& ext) {
  for (const Container& c : kContainers) {
    if (ext == c.ext) return c.major;
  }
  return 0;
}

// The output's container: --type, else WAV for standard output, else the extension. A --type
// that names another container than a known extension is a mistake, not a wish: refused.
int MajorFor(const std::string& out, const Settings& settings) {
  const std::string ext = IsStdout(out) ? std::string() : Extension(out);
  const int byName = ContainerFor(ext);
  if (!settings.type.empty()) {
    const int major = ContainerFor(settings.type);
    if (!major) {
      throw UsageError("unknown --type " + Quoted(settings.type) +
                       " (use wav, aiff, flac, ogg, au, caf, w64 or rf64)");
    }
    if (byName && byName != major) {
      throw UsageError("output " + Quoted(out) + " ends in ." + ext + " but --type is " +
                       settings.type + ": name it ." + settings.type + " or leave out --type");
    }
    return major;
  }
  if (IsStdout(out)) return SF_FORMAT_WAV;
  if (ext.empty()) {
    throw UsageError("output " + Quoted(out) + " has no extension: end it in " + kContainerList +
                     ", or give --type");
  }
  if (byName) return byName;
  throw UsageError("output " + Quoted(out) + " has an unknown extension " + Quoted("." + ext) +
                   " (use " + kContainerList + ")");
}

bool Valid(int major, int subtype, int channels, int rate) {
  // Asks libsndfile whether the combination can be written; no file is opened for it.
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
  // The first subtype the container accepts wins, so the order matters. Float input to FLAC fails
  // on float and Vorbis and becomes 24-bit PCM; 16-bit input to Ogg becomes Vorbis.
  for (const int subtype : std::initializer_list<int>{
           inputSubtype, SF_FORMAT_VORBIS, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT}) {
    if (Valid(major, subtype, channels, rate)) return subtype;
  }
  throw Error("output " + Quoted(out) + " cannot be written with " + std::to_string(channels) +
              " channels at " + std::to_string(rate) + " Hz");
}

// Owns the libsndfile read handle. The constructor throws unless the file opened, so a finished
// object has a usable handle, and copying is barred so that it is closed once.
class InputFile {
 public:
  explicit InputFile(const Job& job) {
    const std::string& path = job.inPath;
    std::error_code ec;
    // These two tests come before the open so that a missing file or a folder gets a plain message
    // of its own. The path opened is inPath, while messages quote the name in job.in.
    if (!std::filesystem::exists(path, ec))
      throw Error("input " + Quoted(job.in) + " does not exist");
    if (std::filesystem::is_directory(path, ec))
      throw Error("input " + Quoted(job.in) + " is a folder");
    mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
    if (!mFile) {
      // With no handle to ask, the null argument fetches the error of the failed open.
      throw Error("input " + Quoted(job.in) +
                  " is not a readable audio file: " + sf_strerror(nullptr));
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
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
};

// Owns the libsndfile write handle, opened on the descriptor that the pending file gives up.
// SF_TRUE passes the descriptor on to libsndfile, so closing the handle closes it too.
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
  // Returns libsndfile's result, 0 for success, which the destructor has no way to report.
  // Clearing the handle makes a second call harmless, so the destructor does nothing after an
  // explicit Close.
  int Close() {
    int result = 0;
    if (mFile) result = sf_close(mFile);
    mFile = nullptr;
    return result;
  }

 private:
  SNDFILE* mFile = nullptr;
};

// Tags and the broadcast-wave chunk go over where the output's container holds them. A time
// reference that cannot go over is worth a warning: without it a re-amped track loses its place.
void CopyMetadata(SNDFILE* in, SNDFILE* out, const Job& job, std::vector<std::string>* warnings) {
  // Must run before the first audio is written, as libsndfile wants the broadcast chunk set by
  // then. Results of setting tags are ignored: a tag the container cannot hold is dropped without
  // a warning.
  for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
    if (const char* text = sf_get_string(in, kind)) sf_set_string(out, kind, text);
  }
  SF_BROADCAST_INFO_VAR(16000) bext{};  // libsndfile takes less than 16 KiB
  // An input without a broadcast chunk has nothing to lose, so it returns here without a warning.
  if (sf_command(in, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE) return;
  if (sf_command(out, SFC_SET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE) {
    warnings->push_back(job.out +
                        ": its format holds no broadcast-wave chunk; the time reference of " +
                        job.in + " is not kept (write .wav or .rf64 to keep it)");
  }
}

// libsndfile reads an audio file that is cut short up to the cut and notes in its log what the
// header promised. Answers the "premature end of file" warning's detail, or "" when the input
// is whole. Writers that stream into a pipe cannot know the length: they put a placeholder near
// 4 GiB (0xFFFFFFFF, or sox's 0x7FFFF000 and up) into a WAV or AIFF header, or declare no
// length at all (a FLAC stream's frame count 0, which libsndfile reports as SF_COUNT_MAX); such
// an input is unsized, not short.
std::string Truncation(SNDFILE* in, const SF_INFO& info, std::int64_t rendered) {
  std::vector<char> log(16384, '\0');
  sf_command(in, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
  // Log lines of a length the file does not have: "data : 96000 (should be 31970)".
  struct Promise {
    const char* line;  // after the line's leading blanks
    const char* what;
  };
  static constexpr Promise kPromises[] = {
      {"data : ", "audio chunk"},        // WAV
      {"SSND : ", "audio chunk"},        // AIFF
      {"Data Size   : ", "audio data"},  // AU
      {"riff : ", "file header"},        // W64, whose audio chunk is not checked
  };
  std::istringstream lines(log.data());
  for (std::string line; std::getline(lines, line);) {
    line.erase(0, line.find_first_not_of(' '));
    long long promised = 0, present = 0;
    for (const Promise& p : kPromises) {
      if (line.rfind(p.line, 0) == 0 &&
          std::sscanf(line.c_str() + std::strlen(p.line), "%lld (should be %lld)", &promised,
                      &present) == 2 &&
          present < promised && promised < kUnsizedChunk) {
        return std::string("its ") + p.what + " promises " + std::to_string(promised) + " bytes, " +
               std::to_string(present) + " are there; " + std::to_string(rendered) +
               " frames rendered";
      }
    }
    // RF64: the ds64 chunk's frame count against what the file holds.
    long long counted = 0, promisedFrames = 0;
    if (std::sscanf(line.c_str(),
                    "*** Calculated frame count %lld does not match value from 'ds64' chunk of "
                    "%lld",
                    &counted, &promisedFrames) == 2 &&
        counted < promisedFrames) {
      return std::to_string(rendered) + " of " + std::to_string(promisedFrames) + " frames read";
    }
    if (line.rfind("Ogg : File ended unexpectedly", 0) == 0) {
      return "the Ogg stream ends without its end mark; " + std::to_string(rendered) +
             " frames rendered";
    }
  }
  if (info.frames != SF_COUNT_MAX && rendered < info.frames) {
    return std::to_string(rendered) + " of " + std::to_string(info.frames) + " frames read";
  }
  return "";
}

}  // namespace

void CheckOutputName(const Job& job, const Settings& settings) {
  const int major = MajorFor(job.out, settings);
  if (!settings.format.empty() && !Valid(major, SubtypeFor(settings.format), 1, 48000)) {
    throw UsageError("output " + Quoted(job.out) + " cannot hold sample format " + settings.format);
  }
  if (!IsStdout(job.out) && !IsStdin(job.in) && SameFile(job.in, job.out)) {
    throw UsageError("output " + Quoted(job.out) + " is the input file");
  }
}

InputFacts ReadInputFacts(const Job& job) {
  const InputFile input(job);
  const sf_count_t frames = input.Info().frames;
  return {frames == SF_COUNT_MAX ? -1 : frames, input.Info().samplerate, input.Info().channels};
}

std::string Decibels(double x) {
  // Written as a negated test so that NaN is caught along with zero and negative values. A level
  // of 1.0 gives "0.0" and 0.5 gives "-6.0".
  if (!(x > 0.0)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(x));
  return text;
}

RenderReport RenderFile(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                        const Job& job, Progress* progress) {
  CheckOutputName(job, settings);
  InputFile input(job);
  const SF_INFO& inInfo = input.Info();
  RenderReport report;
  report.out = job.out;
  report.sampleRate = inInfo.samplerate;
  if (!settings.eachChannel && (settings.channel < 0 || settings.channel >= inInfo.channels)) {
    throw Error("input " + Quoted(job.in) + " has " + std::to_string(inInfo.channels) +
                " channel(s); there is no channel " + std::to_string(settings.channel));
  }
  if (!settings.eachChannel && !settings.channelGiven && inInfo.channels > 1) {
    report.warnings.push_back(job.in + ": " + std::to_string(inInfo.channels) +
                              " channels, only channel 0 is rendered (give --each-channel, or "
                              "--channel N to choose one)");
  }
  const int inChannels = inInfo.channels;
  const int channels = settings.eachChannel ? inChannels : (settings.mono ? 1 : 2);
  int major = MajorFor(job.out, settings);
  // Each channel through its own instance keeps the input's channel layout (5.1 stays 5.1);
  // WAV holds one only in its extensible form.
  std::vector<int> layout;
  if (settings.eachChannel && inChannels > 1) {
    layout.resize(static_cast<std::size_t>(inChannels));
    if (sf_command(input.File(), SFC_GET_CHANNEL_MAP_INFO, layout.data(),
                   static_cast<int>(layout.size() * sizeof(int))) != SF_TRUE)
      layout.clear();
  }
  if (!layout.empty() && major == SF_FORMAT_WAV) major = SF_FORMAT_WAVEX;
  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = channels;
  const int subtype = ChooseSubtype(major, inInfo.format & SF_FORMAT_SUBMASK, settings, channels,
                                    inInfo.samplerate, job.out);
  outInfo.format = major | subtype;

  // One instance, or one per input channel.
  std::vector<std::unique_ptr<PluginInstance>> plugins;
  for (int c = 0; c < (settings.eachChannel ? inChannels : 1); ++c) {
    plugins.push_back(
        std::make_unique<PluginInstance>(module, inInfo.samplerate, settings.blockSize));
    if (const std::string problem = RateProblem(*plugins.back()); !problem.empty())
      throw Error("input " + Quoted(job.in) + " " + problem);
    ApplySettings(*plugins.back(), settings);
  }

  PendingFile pending(job.out);
  OutputFile output(pending, outInfo);
  sf_command(output.File(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // No PEAK chunk: it carries the time of writing, and the same render must give the same file.
  sf_command(output.File(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  CopyMetadata(input.File(), output.File(), job, &report.warnings);
  if (!layout.empty()) {
    // libsndfile takes a layout for W64 and plain WAV without writing it: only these keep it.
    const bool holds = major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                       major == SF_FORMAT_CAF || major == SF_FORMAT_AIFF;
    if (!holds || sf_command(output.File(), SFC_SET_CHANNEL_MAP_INFO, layout.data(),
                             static_cast<int>(layout.size() * sizeof(int))) != SF_TRUE) {
      report.warnings.push_back(job.out + ": its format holds no channel layout; the layout of " +
                                job.in + " is not kept (write .wav, .rf64, .caf or .aiff)");
    }
  }

  // The dither of each output channel starts from the input's name and length, so the same
  // command writes the same bytes.
  const std::string seedText = std::filesystem::path(job.in).filename().string() + ":" +
                               std::to_string(inInfo.frames) + ":" +
                               std::to_string(inInfo.samplerate);
  std::vector<Quantiser> quantisers;
  for (int c = 0; c < channels; ++c) {
    quantisers.emplace_back(subtype, settings.dither,
                            SeedFrom(seedText.c_str(), static_cast<std::uint64_t>(c)));
  }
  const double fullScale = quantisers[0].FullScale();

  const auto block = static_cast<std::size_t>(settings.blockSize);
  std::vector<double> interleaved(block * static_cast<std::size_t>(inChannels));
  std::vector<double> feed(block);
  // Per instance, its output pins; the first pin (and the second for a stereo write) is kept.
  std::vector<std::vector<std::vector<double>>> outs;
  std::vector<std::vector<double*>> outPtrs(plugins.size());
  for (std::size_t p = 0; p < plugins.size(); ++p) {
    outs.emplace_back(static_cast<std::size_t>(plugins[p]->NumOutputs()),
                      std::vector<double>(block));
    for (auto& o : outs[p]) outPtrs[p].push_back(o.data());
  }
  std::vector<double> written(block * static_cast<std::size_t>(channels));

  double sumSquares = 0.0;
  for (;;) {
    const sf_count_t got =
        sf_readf_double(input.File(), interleaved.data(), static_cast<sf_count_t>(block));
    if (got <= 0) break;
    const auto n = static_cast<std::size_t>(got);
    for (std::size_t p = 0; p < plugins.size(); ++p) {
      const auto from =
          static_cast<std::size_t>(settings.eachChannel ? static_cast<int>(p) : settings.channel);
      for (std::size_t i = 0; i < n; ++i)
        feed[i] = interleaved[i * static_cast<std::size_t>(inChannels) + from];
      plugins[p]->Process(feed.data(), outPtrs[p].data(), static_cast<int>(n));
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        const auto& pins = outs[settings.eachChannel ? static_cast<std::size_t>(c) : 0];
        const std::vector<double>& pin =
            pins[!settings.eachChannel && c == 1 && pins.size() > 1 ? 1 : 0];
        const double x = pin[i];
        if (!std::isfinite(x)) {
          throw Error("plug-in " + Quoted(plugins[0]->Path()) + " put out " +
                      (std::isnan(x) ? "NaN" : "an infinity") + " at frame " +
                      std::to_string(report.frames + static_cast<sf_count_t>(i)) + " of " +
                      Quoted(job.in) + "; nothing written");
        }
        if (fullScale > 0.0 && (x > fullScale || x < -1.0)) {
          if (c == 0) ++report.clipped;
          report.clipPeak = std::max(report.clipPeak, std::fabs(x));
        }
        const double y = quantisers[static_cast<std::size_t>(c)].Apply(x);
        report.peak = std::max(report.peak, std::fabs(y));
        sumSquares += y * y;
        written[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = y;
      }
    }
    if (sf_writef_double(output.File(), written.data(), got) != got) {
      throw Error("cannot write " + Quoted(job.out) + ": " + sf_strerror(output.File()));
    }
    report.frames += got;
    if (progress) progress->Add(got, inInfo.samplerate);
  }
  if (sf_error(input.File()) != SF_ERR_NO_ERROR) {
    throw Error("input " + Quoted(job.in) + " cannot be read: " + sf_strerror(input.File()));
  }
  if (const std::string cut = Truncation(input.File(), inInfo, report.frames); !cut.empty())
    report.warnings.push_back(job.in + ": premature end of file: " + cut);
  // FLAC writes its header with the first samples: an empty render gets it now, so that it is
  // an empty FLAC file rather than no file a decoder reads.
  if (report.frames == 0 && major == SF_FORMAT_FLAC)
    sf_command(output.File(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (output.Close() != 0) throw Error("cannot write " + Quoted(job.out));
  for (auto& plugin : plugins) plugin->Close();
  pending.Commit();
  const double count = static_cast<double>(report.frames) * channels;
  if (count > 0) report.rms = std::sqrt(sumSquares / count);
  return report;
}

}  // namespace render
