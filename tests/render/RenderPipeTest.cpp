// varno-render in every pipe and file case a sox or ffmpeg user meets: a reader that closes the
// pipe early, a signal while the output waits, every container on standard input, streams that
// do not say their length, files cut short, empty inputs, channel layouts and --type. Each case
// runs the renderer as a child process with a fresh $TMPDIR, which must be empty afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "RenderFixture.h"

namespace {

using namespace render_test;

constexpr int kFrames = 24000;  // every fixture: 0.5 s at 48 kHz
constexpr long kSome = -1;      // more than none, fewer than kFrames (an input cut short)
constexpr long kNoOutput = -2;  // no output file at all

enum class Damage { kWhole, kCut, kEmpty, kStreamed };

// How the renderer's standard output is read.
enum class Reader {
  kNone,        // it writes a file; its summary on standard output is read and dropped
  kAll,         // read to the end into the file "piped"
  kCloseEarly,  // `| head -c N`: read closeAfter bytes, then close the pipe
  kSignal,      // never read; once the output waits for its reader, send the signal
  kFull,        // standard output is /dev/full, which takes no byte
};

struct Case {
  const char* what;
  const char* input;  // fixture file name; its extension is its container ("" for none)
  Damage damage;
  bool viaStdin;                  // `cat input | varno-render - ...`
  std::vector<std::string> args;  // after IN ("-" or the fixture); "@" stands for the folder
  Reader reader;
  long closeAfter;  // bytes, or the signal for Reader::kSignal
  int code;         // exit status, or -signal for a death by that signal
  const char* err;  // in stderr; nullptr: no warning at all
  long frames;      // of the output ("piped" or @/o.*), kSome, or kNoOutput
  bool layout;      // the output keeps the 5.1 layout of the input
};

int FormatOf(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".aiff") return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  if (ext == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (ext == ".caf") return SF_FORMAT_CAF | SF_FORMAT_PCM_16;
  if (ext == ".w64") return SF_FORMAT_W64 | SF_FORMAT_PCM_16;
  if (ext == ".rf64") return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  if (ext == ".au") return SF_FORMAT_AU | SF_FORMAT_PCM_16;
  if (ext == ".ogg") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

const int kLayout51[6] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                          SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};

class PipeTest : public RenderTest {
 protected:
  // The fixture, written by libsndfile and then damaged as a case asks.
  void MakeInput(const std::string& name, Damage damage) {
    const bool surround = name.rfind("surround", 0) == 0;
    const int channels = surround ? 6 : 1;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = surround ? SF_FORMAT_WAVEX | SF_FORMAT_PCM_24 : FormatOf(name);
    SNDFILE* f = sf_open(P(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
    if (surround) {
      sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(kLayout51), sizeof kLayout51);
    }
    if (damage == Damage::kEmpty) {
      sf_command(f, SFC_UPDATE_HEADER_NOW, nullptr, 0);  // else FLAC writes no header at all
    } else {
      std::vector<double> x;
      for (double v : TestSignal(kFrames, 48000.0)) x.insert(x.end(), channels, v);
      sf_writef_double(f, x.data(), kFrames);
    }
    sf_close(f);
    Bytes bytes = ReadBytes(P(name));
    if (damage == Damage::kCut) bytes.resize(bytes.size() / 3);
    if (damage == Damage::kStreamed) {
      const std::string ext = fs::path(name).extension().string();
      if (ext == ".rf64") {
        // What a streaming writer leaves in ds64: no riff size, data size or frame count.
        std::fill(bytes.begin() + 20, bytes.begin() + 44, 0);
      } else if (ext == ".flac") {
        // STREAMINFO without a sample count (36 bits from bit 108) or MD5: length unknown.
        bytes[8 + 13] &= 0xF0;
        std::fill(bytes.begin() + 8 + 14, bytes.begin() + 8 + 34, 0);
      } else {
        // A WAV whose writer put placeholders for the RIFF and data sizes.
        const std::size_t data = std::string(bytes.begin(), bytes.end()).find("data");
        std::fill(bytes.begin() + 4, bytes.begin() + 8, 0xFF);
        std::fill(bytes.begin() + static_cast<long>(data) + 4,
                  bytes.begin() + static_cast<long>(data) + 8, 0xFF);
      }
    }
    WriteBytes(P(name), bytes);
  }

  struct Outcome {
    int code = 0;  // exit status, or -signal
    std::string err;
  };

  // The renderer as a child process with TMPDIR set, its standard output read as `reader` says.
  Outcome RunChild(const std::vector<std::string>& args, const std::string& tmpdir,
                   const std::string& stdinFile, Reader reader, long closeAfter) {
    int out[2], in[2] = {-1, -1};
    EXPECT_EQ(pipe(out), 0);
    if (!stdinFile.empty()) {
      EXPECT_EQ(pipe(in), 0);
    }
    const std::string errFile = P(".stderr");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(reader == Reader::kFull ? open("/dev/full", O_WRONLY) : out[1], STDOUT_FILENO);
      dup2(in[0] >= 0 ? in[0] : open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
      for (int fd : {out[0], out[1], in[0], in[1]}) {
        if (fd >= 0) close(fd);
      }
      setenv("TMPDIR", tmpdir.c_str(), 1);
      std::vector<char*> argv = {const_cast<char*>(VD_RENDER_EXE)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VD_RENDER_EXE, argv.data());
      _exit(127);
    }
    close(out[1]);
    std::thread feeder;
    if (in[0] >= 0) {
      close(in[0]);
      feeder = std::thread([fd = in[1], bytes = ReadBytes(stdinFile)] {
        signal(SIGPIPE, SIG_IGN);
        for (std::size_t done = 0; done < bytes.size();) {
          const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
          if (put <= 0) break;
          done += static_cast<std::size_t>(put);
        }
        close(fd);
      });
    }
    if (reader == Reader::kSignal) {
      pollfd waiting{out[0], POLLIN, 0};
      EXPECT_EQ(poll(&waiting, 1, 60000), 1) << "the output never came";
      kill(pid, static_cast<int>(closeAfter));
    } else if (reader != Reader::kFull) {
      Bytes got;
      std::uint8_t chunk[4096];
      for (;;) {
        std::size_t want = sizeof chunk;
        if (reader == Reader::kCloseEarly)
          want = std::min<std::size_t>(want, static_cast<std::size_t>(closeAfter) - got.size());
        if (want == 0) break;
        const ssize_t n = read(out[0], chunk, want);
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
      }
      if (reader == Reader::kAll) WriteBytes(P("piped"), got);
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (feeder.joinable()) feeder.join();
    Outcome o;
    o.code = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    o.err = Slurp(errFile);
    fs::remove(errFile);
    return o;
  }
};

// The output of a case: the file read from standard output, else the one o.* in the folder.
std::string OutputOf(const fs::path& dir) {
  if (fs::exists(dir / "piped")) return (dir / "piped").string();
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("o.", 0) == 0) return e.path().string();
  }
  return "";
}

TEST_F(PipeTest, EveryPipeAndFileCase) {
  using enum Damage;
  using enum Reader;
  const int term = SIGTERM, intr = SIGINT, hup = SIGHUP;
  // clang-format off
  const std::vector<Case> cases = {
      // what; input, damage, through standard input; arguments after IN; reader, its bytes or
      // signal; exit status, stderr (nullptr: no warning), output frames, 5.1 layout kept
      // A reader that closes early, or a signal while the output waits for its reader.
      {"reader closes after 1000 bytes (| head -c 1000)", "in.wav", kWhole, false, {"-"},
       kCloseEarly, 1000, 1, "varno-render: cannot write to standard output: Broken pipe\n", kNoOutput, false},
      {"reader closes after the header (| soxi -)", "in.wav", kWhole, true, {"-"},
       kCloseEarly, 44, 1, "cannot write to standard output: Broken pipe", kNoOutput, false},
      {"reader rejects the stream unread", "in.flac", kWhole, true, {"-", "-t", "flac"},
       kCloseEarly, 0, 1, "cannot write to standard output: Broken pipe", kNoOutput, false},
      {"standard output full (> /dev/full)", "in.wav", kWhole, true, {"-"},
       kFull, 0, 1, "varno-render: cannot write to standard output: No space left on device\n", kNoOutput, false},
      {"SIGTERM while the output waits", "in.wav", kWhole, false, {"-", "--save-state", "@/s.fxp"},
       kSignal, term, -term, "", kNoOutput, false},
      {"SIGINT while the output waits", "in.wav", kWhole, true, {"-", "--response", "@/r.svg"},
       kSignal, intr, -intr, "", kNoOutput, false},
      {"SIGHUP while the output waits", "in.flac", kWhole, true, {"-", "--save-state", "@/s.fxb"},
       kSignal, hup, -hup, "", kNoOutput, false},
      // Every container on standard input reads as from a file.
      {"WAV on standard input",  "in.wav",  kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"AIFF on standard input", "in.aiff", kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"FLAC on standard input", "in.flac", kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"CAF on standard input",  "in.caf",  kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"W64 on standard input",  "in.w64",  kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"RF64 on standard input", "in.rf64", kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"AU on standard input",   "in.au",   kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      {"Ogg on standard input",  "in.ogg",  kWhole, true, {"@/o.wav"}, kNone, 0, 0, nullptr, kFrames, false},
      // Streams whose writer could not enter their length.
      {"RF64 streamed by ffmpeg (-rf64 always -f wav -)", "in.rf64", kStreamed, true, {"-"},
       kAll, 0, 0, nullptr, kFrames, false},
      {"FLAC streamed, length unknown", "in.flac", kStreamed, true, {"@/o.flac"},
       kNone, 0, 0, nullptr, kFrames, false},
      {"WAV streamed with placeholder lengths", "in.wav", kStreamed, true, {"-"},
       kAll, 0, 0, nullptr, kFrames, false},
      // Files cut short: rendered as far as they go, with the warning.
      {"WAV cut short", "in.wav", kCut, false, {"@/o.wav"},
       kNone, 0, 0, "premature end of file: its audio chunk promises 48000 bytes", kSome, false},
      {"AIFF cut short", "in.aiff", kCut, false, {"@/o.wav"},
       kNone, 0, 0, "premature end of file: its audio chunk promises 48008 bytes", kSome, false},
      {"AIFF cut short, piped", "in.aiff", kCut, true, {"-"},
       kAll, 0, 0, "premature end of file: its audio chunk promises 48008 bytes", kSome, false},
      {"AU cut short", "in.au", kCut, false, {"@/o.wav"},
       kNone, 0, 0, "premature end of file: its audio data promises 48000 bytes", kSome, false},
      {"W64 cut short", "in.w64", kCut, false, {"@/o.wav"},
       kNone, 0, 0, "premature end of file: its file header promises", kSome, false},
      {"RF64 cut short", "in.rf64", kCut, false, {"@/o.wav"},
       kNone, 0, 0, "premature end of file: 7965 of 24000 frames read", kSome, false},
      // An empty input gives a valid empty file in every container.
      {"empty to WAV",  "zero.wav", kEmpty, false, {"@/o.wav"},  kNone, 0, 0, nullptr, 0, false},
      {"empty to FLAC", "zero.wav", kEmpty, false, {"@/o.flac"}, kNone, 0, 0, nullptr, 0, false},
      {"empty to AIFF", "zero.wav", kEmpty, false, {"@/o.aiff"}, kNone, 0, 0, nullptr, 0, false},
      {"empty to CAF",  "zero.wav", kEmpty, false, {"@/o.caf"},  kNone, 0, 0, nullptr, 0, false},
      {"empty to W64",  "zero.wav", kEmpty, false, {"@/o.w64"},  kNone, 0, 0, nullptr, 0, false},
      {"empty to RF64", "zero.wav", kEmpty, false, {"@/o.rf64"}, kNone, 0, 0, nullptr, 0, false},
      {"empty to AU",   "zero.wav", kEmpty, false, {"@/o.au"},   kNone, 0, 0, nullptr, 0, false},
      {"empty to Ogg",  "zero.wav", kEmpty, false, {"@/o.ogg"},  kNone, 0, 0, nullptr, 0, false},
      {"empty FLAC piped to FLAC", "zero.flac", kEmpty, true, {"-", "-t", "flac"},
       kAll, 0, 0, nullptr, 0, false},
      // --each-channel keeps a 5.1 layout where the container holds one.
      {"5.1 to WAV", "surround.wav", kWhole, false, {"@/o.wav", "--each-channel"},
       kNone, 0, 0, nullptr, kFrames, true},
      {"5.1 to CAF", "surround.wav", kWhole, false, {"@/o.caf", "--each-channel"},
       kNone, 0, 0, nullptr, kFrames, true},
      {"5.1 piped to WAV", "surround.wav", kWhole, true, {"-", "--each-channel"},
       kAll, 0, 0, nullptr, kFrames, true},
      {"5.1 to FLAC, which holds no layout", "surround.wav", kWhole, false, {"@/o.flac", "--each-channel"},
       kNone, 0, 0, "o.flac: its format holds no channel layout; the layout of ", kFrames, false},
      // --type names the container of standard output or of a name without extension only.
      {"--type against the extension", "in.wav", kWhole, false, {"@/o.wav", "-t", "flac"},
       kNone, 0, 2, "output '@/o.wav' ends in .wav but --type is flac", kNoOutput, false},
      {"--type against a batch's names", "in.wav", kWhole, false, {"-o", "@/batch", "-t", "aiff"},
       kNone, 0, 2, "ends in .wav but --type is aiff", kNoOutput, false},
      {"--type that agrees", "in.wav", kWhole, false, {"@/o.aif", "-t", "aiff"},
       kNone, 0, 0, nullptr, kFrames, false},
      {"--type for standard output", "in.wav", kWhole, false, {"-", "-t", "caf"},
       kAll, 0, 0, nullptr, kFrames, false},
  };
  // clang-format on

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    MakeInput(c.input, c.damage);
    const std::string tmp = P("tmp" + std::to_string(n++));
    fs::create_directory(tmp);
    auto at = [&](std::string a) {
      for (std::size_t i; (i = a.find('@')) != std::string::npos;) a.replace(i, 1, dir.string());
      return a;
    };
    std::vector<std::string> args;
    if (c.args[0] == "-o") {
      args = {"-o", at(c.args[1]), P(c.input)};
      args.insert(args.end(), c.args.begin() + 2, c.args.end());
    } else {
      args.push_back(c.viaStdin ? "-" : P(c.input));
      for (const std::string& a : c.args) args.push_back(at(a));
    }
    args.insert(args.end(), {"--plugin", VD_DUMMY_PLUGIN});
    const Outcome o = RunChild(args, tmp, c.viaStdin ? P(c.input) : "", c.reader, c.closeAfter);

    EXPECT_EQ(o.code, c.code) << o.err;
    if (c.err) {
      EXPECT_NE(o.err.find(at(c.err)), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.err.find("warning"), std::string::npos) << o.err;
    }
    if (c.code != 0) {
      EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // Nothing left behind: $TMPDIR empty, no temporary file beside the outputs, no output of a
    // failed run.
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    fs::remove(tmp);
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name[0], '.') << name;
      if (c.code != 0) {
        EXPECT_TRUE(name == c.input) << name;
      }
    }
    const std::string out = OutputOf(dir);
    if (c.frames == kNoOutput) {
      EXPECT_EQ(out, "");
      continue;
    }
    ASSERT_NE(out, "");
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << out << ": " << sf_strerror(nullptr);
    std::vector<double> samples(4096 * static_cast<std::size_t>(info.channels));
    long frames = 0;
    double peak = 0.0;
    for (sf_count_t got; (got = sf_readf_double(f, samples.data(), 4096)) > 0;) {
      frames += static_cast<long>(got);
      for (sf_count_t i = 0; i < got * info.channels; ++i)
        peak = std::max(peak, std::fabs(samples[static_cast<std::size_t>(i)]));
    }
    int layout[6] = {0};
    const bool hasLayout =
        sf_command(f, SFC_GET_CHANNEL_MAP_INFO, layout, sizeof layout) == SF_TRUE;
    sf_close(f);
    if (c.frames == kSome) {
      EXPECT_GT(frames, kFrames / 4);
      EXPECT_LT(frames, kFrames / 2);
    } else {
      EXPECT_EQ(frames, c.frames);
    }
    // Audio that is there is rendered: the test effect passes the signal (peak about 0.4).
    if (frames > 0) {
      EXPECT_GT(peak, 0.2);
    }
    if (c.layout) {
      EXPECT_TRUE(hasLayout);
      EXPECT_TRUE(std::equal(layout, layout + 6, kLayout51));
    }
  }
}

}  // namespace
