// varno-render as sox and ffmpeg users chain it: odd inputs that render with a warning, pipes,
// tags and the broadcast-wave chunk, dither, one instance per channel and --param; and the
// vd-screenshot tool's checks.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "Progress.h"

namespace {

using namespace render_test;

// Runs the renderer and the screenshot tool as child processes and judges them by exit code,
// printed text and the files they leave in the test's own folder. Expected audio is mostly not
// stored: a test renders the same input a second way and compares bytes or samples, so these
// checks rest on identical commands giving identical output. The ChainTest cases run once per
// plug-in path supplied by the instantiation at the end, while the RenderTest cases name their
// plug-in themselves. The progress line test starts no process and calls its formatting functions
// directly.
class ChainTest : public RenderWithPlugin {};

// Inputs that render (exit 0) but not silently: the warning or summary a user must see.
struct OddCase {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the test folder
  // Matched as a substring after its first "@", wherever it stands, is replaced by the test
  // folder.
  const char* err;                // expected in stderr; "" for no stderr at all
  const char* out;                // expected in stdout
  const char* creates;            // a file that must exist afterwards
};

// The cases share one folder and each writes its own output. The checks after the loop read
// o6.wav, o7.wav and raw, so those cases must keep their names.
TEST_F(RenderTest, OddInputsRenderAndSayWhat) {
  MonoInput("in.wav");
  // 24000 zero frames at 48000 Hz are the 0.50 s the summaries name. The 16-bit format matters for
  // the dithered case: one step is 1/32768 of full scale, and 20*log10(1/32768) is about -90.3
  // dBFS.
  WriteAudio(P("zero16.wav"), std::vector<double>(24000, 0.0), 1, 48000,
             SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Bytes whole = ReadBytes(P("in.wav"));
  // Keeps the header and the first third of the file. The header still promises 24000 frames of 8
  // bytes, 192000 bytes, but only about 8000 frames follow, hence 0.17 s in the expected summary.
  WriteBytes(P("cut.wav"),
             Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 3)));
  std::vector<double> stereo;
  for (double v : TestSignal(4800, 48000.0)) stereo.insert(stereo.end(), {v, -v});
  WriteAudio(P("st.wav"), stereo, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Must exist before the loop, or the -y case would have nothing to replace.
  MonoInput("taken.wav");

  const std::vector<OddCase> cases = {
      {"truncated input",
       {"@/cut.wav", "@/o1.wav"},
       "warning: @/cut.wav: premature end of file: its audio chunk promises 192000 bytes",
       "o1.wav: 0.17 s",
       "o1.wav"},
      {"stereo input, one channel rendered",
       {"@/st.wav", "@/o2.wav"},
       "warning: @/st.wav: 2 channels, only channel 0 is rendered (give --each-channel",
       "o2.wav: 0.10 s",
       "o2.wav"},
      {"stereo input, channel chosen",
       {"@/st.wav", "@/o3.wav", "--channel", "1"},
       "",
       "o3.wav: 0.10 s",
       "o3.wav"},
      {"silence without dither is silence",
       {"@/zero16.wav", "@/o4.wav", "--no-dither"},
       "",
       "o4.wav: 0.50 s, peak -inf dBFS, RMS -inf dBFS",
       "o4.wav"},
      {"silence with dither is one step of noise",
       {"@/zero16.wav", "@/o5.wav"},
       "",
       "o5.wav: 0.50 s, peak -90.3 dBFS",
       "o5.wav"},
      {"blanks before a value", {"@/in.wav", "@/o6.wav", "--drive", " 5"}, "", "o6.wav", "o6.wav"},
      {"blanks after a value", {"@/in.wav", "@/o7.wav", "--drive", "5 "}, "", "o7.wav", "o7.wav"},
      {"batch into folders yet to be made",
       {"-o", "@/new/deeper", "@/in.wav"},
       "",
       "new/deeper/in.wav: 0.50 s",
       "new/deeper/in.wav"},
      {"an existing output replaced with -y",
       {"@/in.wav", "@/taken.wav", "-y"},
       "",
       "taken.wav: 0.50 s",
       "taken.wav"},
      {"output without extension, with --type",
       {"@/in.wav", "@/raw", "-t", "flac"},
       "",
       "raw: 0.50 s",
       "raw"},
  };
  for (const OddCase& c : cases) {
    std::vector<std::string> args;
    for (std::string a : c.args) {
      // Only a leading "@" is expanded: "@/cut.wav" becomes the folder followed by "/cut.wav", and
      // other arguments pass through unchanged.
      if (a.rfind("@", 0) == 0) a = dir.string() + a.substr(1);
      args.push_back(a);
    }
    args.insert(args.end(), {"--plugin", VD_DUMMY_PLUGIN});
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
    std::string err = c.err;
    if (const std::size_t at = err.find('@'); at != std::string::npos)
      err.replace(at, 1, dir.string());
    // An empty expectation is the strict case: find("") would match any text, so silence needs a
    // check of its own.
    if (err.empty()) {
      EXPECT_TRUE(r.err.empty()) << c.what << ": " << r.err;
    } else {
      EXPECT_NE(r.err.find(err), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << ": " << r.out;
    EXPECT_TRUE(fs::exists(P(c.creates))) << c.what;
  }
  // Blanks around a value are the value.
  EXPECT_TRUE(ReadBytes(P("o6.wav")) == ReadBytes(P("o7.wav")));
  // The same setting without blanks is the reference: o6.wav, o7.wav and o8.wav must agree byte
  // for byte, so neither a leading nor a trailing blank may alter the value.
  ASSERT_EQ(Run({P("in.wav"), P("o8.wav"), "--drive", "5", "--plugin", VD_DUMMY_PLUGIN}).code, 0);
  EXPECT_TRUE(ReadBytes(P("o6.wav")) == ReadBytes(P("o8.wav")));
  // The name has no extension to go by, so the container can only come from -t. The mask drops the
  // sample format and leaves the container type.
  EXPECT_EQ(ReadAudio(P("raw")).info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
}

// Each text is looked for on its own, so the order and layout of the help may change, but the
// wording, ranges and defaults may not.
TEST_F(RenderTest, HelpShowsRangesDefaultsAndExitCodes) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* text :
       {"Drive, 0 to 10 (default 5)", "Input, 0 to 2 (default 1)", "Blend, 0 to 10 (default 0)",
        "Quality switch, 0 or 1 (default 0)", "-q,--quiet", "-o,--out-dir", "-j,--jobs",
        "-y,--force", "--no-dither", "--each-channel", "--param", "--transfer", "--range-db",
        "--rate",
        "Exit status: 0 success, 1 failure (a file, the plug-in, a render), 2 usage error."}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const Result version = Run({"--version", "--plugin", VD_DUMMY_PLUGIN});
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.out.find("plug-in Dummy effect, version 0.0.1: "), std::string::npos)
      << version.out;
}

// ---------------------------------------------------------------------------------------------
// Pipes.

TEST_P(ChainTest, PipesInAndOutGiveTheFileRender) {
  // 24-bit input keeps this test free of dither and fits FLAC, which stores integer samples; the
  // FLAC written below is expected to be 24-bit too.
  MonoInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  ASSERT_EQ(Run({P("in.wav"), P("file.wav"), "--drive", "7", "--plugin", GetParam()}).code, 0);
  // Kept as a command string rather than an argument list so that pipes and redirections can be
  // put around it. The two dashes stand for standard input and standard output.
  const std::string render =
      ShellQuote(VD_RENDER_EXE) + " - - --drive 7 --plugin " + ShellQuote(GetParam());
  // With cat on both sides the renderer has real pipes, which cannot be rewound. Its standard
  // output goes into the pipe, while its standard error still reaches the file RunShell captures.
  const Result piped = RunShell("cat " + ShellQuote(P("in.wav")) + " | " + render + " | cat > " +
                                ShellQuote(P("piped.wav")));
  ASSERT_EQ(piped.code, 0) << piped.err;
  // Comparing whole files covers the header as well: the lengths written to the pipe must equal
  // those in the ordinary file.
  EXPECT_TRUE(ReadBytes(P("piped.wav")) == ReadBytes(P("file.wav")));
  // With the audio on standard output, the summary goes to stderr.
  EXPECT_NE(piped.err.find("-: 0.50 s, peak "), std::string::npos) << piped.err;
  // Another container on standard output; a FLAC stream on standard input.
  const Result flac = RunShell(render + " --type flac < " + ShellQuote(P("in.wav")) + " > " +
                               ShellQuote(P("piped.flac")));
  ASSERT_EQ(flac.code, 0) << flac.err;
  const Audio a = ReadAudio(P("piped.flac")), b = ReadAudio(P("file.wav"));
  EXPECT_EQ(a.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  // FLAC is lossless, so the decoded samples must equal the WAV's exactly, with no tolerance.
  EXPECT_EQ(a.samples, b.samples);
  const Result back =
      RunShell(render + " < " + ShellQuote(P("piped.flac")) + " > " + ShellQuote(P("twice.wav")));
  ASSERT_EQ(back.code, 0) << back.err;
  // This audio has been through the plug-in twice, so there is no file to compare it with; only
  // the length is checked.
  EXPECT_EQ(ReadAudio(P("twice.wav")).info.frames, 24000);
  // A WAV streamed by a writer that could not know its length says so with a placeholder
  // length: it is read whole, without the truncation warning.
  Bytes stream = ReadBytes(P("in.wav"));
  const std::string bytes(stream.begin(), stream.end());
  // The first match is the chunk's name, since the header precedes the samples. The chunk's length
  // is the four bytes after that name.
  const std::size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  std::fill(stream.begin() + static_cast<long>(data) + 4,
            stream.begin() + static_cast<long>(data) + 8, 0xFF);
  // Bytes 4 to 7 hold the length of the whole RIFF file, which such a writer cannot know either.
  // Both lengths become 0xFFFFFFFF and the samples stay untouched.
  std::fill(stream.begin() + 4, stream.begin() + 8, 0xFF);
  WriteBytes(P("stream.wav"), stream);
  const Result unsized = RunShell("cat " + ShellQuote(P("stream.wav")) + " | " + render + " > " +
                                  ShellQuote(P("unsized.wav")));
  ASSERT_EQ(unsized.code, 0) << unsized.err;
  EXPECT_EQ(unsized.err.find("warning"), std::string::npos) << unsized.err;
  EXPECT_TRUE(ReadBytes(P("unsized.wav")) == ReadBytes(P("file.wav")));
  // A failed render writes nothing to the pipe.
  const Result bad = RunShell("echo nope | " + render + " > " + ShellQuote(P("none.wav")));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("input '-' is not a readable audio file"), std::string::npos) << bad.err;
  EXPECT_EQ(fs::file_size(P("none.wav")), 0u);
}

// ---------------------------------------------------------------------------------------------
// Metadata.

TEST_F(RenderTest, TagsAndTimeReferenceSurvive) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(P("take.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  SF_BROADCAST_INFO bext{};
  std::snprintf(bext.description, sizeof bext.description, "bass DI, take 3");
  std::snprintf(bext.originator, sizeof bext.originator, "studio");
  // The top bit is set, so a reader that took this half for a signed number would be caught.
  bext.time_reference_low = 0x9ABCDEF0u;  // about 15 hours into the session
  // The time reference is 64 bits wide, split into two halves. A nonzero high half makes the loss
  // of either one visible.
  bext.time_reference_high = 0x00000001u;
  // libsndfile takes this chunk only before the first audio is written, so this call must stay
  // ahead of sf_writef_double.
  ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  sf_set_string(f, SF_STR_TITLE, "Verse bass");
  sf_set_string(f, SF_STR_ARTIST, "The Band");
  const std::vector<double> x = TestSignal(4800, 48000.0);
  sf_writef_double(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);

  for (const char* name : {"out.wav", "out.flac"}) {
    const Result r = Run({P("take.wav"), P(name), "--plugin", VD_DUMMY_PLUGIN});
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO outInfo{};
    SNDFILE* out = sf_open(P(name).c_str(), SFM_READ, &outInfo);
    ASSERT_NE(out, nullptr);
    // The strings belong to the open handle, so they are compared before sf_close. The broadcast
    // chunk is copied into got and can be read afterwards.
    EXPECT_STREQ(sf_get_string(out, SF_STR_TITLE), "Verse bass") << name;
    EXPECT_STREQ(sf_get_string(out, SF_STR_ARTIST), "The Band") << name;
    SF_BROADCAST_INFO got{};
    const bool hasBext = sf_command(out, SFC_GET_BROADCAST_INFO, &got, sizeof got) == SF_TRUE;
    sf_close(out);
    if (std::string(name) == "out.wav") {
      ASSERT_TRUE(hasBext);
      EXPECT_EQ(got.time_reference_low, bext.time_reference_low);
      EXPECT_EQ(got.time_reference_high, bext.time_reference_high);
      EXPECT_STREQ(got.description, "bass DI, take 3");
      EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
      // FLAC holds the tags but no broadcast-wave chunk: the user is told the time reference is
      // lost.
      EXPECT_NE(r.err.find("warning: " + P(name) + ": its format holds no broadcast-wave chunk"),
                std::string::npos)
          << r.err;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Dither.

TEST_F(RenderTest, SixteenBitOutputsAreDitheredReproducibly) {
  MonoInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 24000, 0.01);
  const std::vector<std::string> common = {"--mono", "--plugin", VD_DUMMY_PLUGIN};
  // Appends the extra options to the shared ones, so the renders compared below differ only in
  // output name and in what extra holds.
  auto render = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {P("in.wav"), P(name)};
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(Run(args).code, 0) << name;
  };
  render("d1.wav", {"--format", "pcm16"});
  render("d2.wav", {"--format", "pcm16"});
  render("plain.wav", {"--format", "pcm16", "--no-dither"});
  // The unrounded reference: the 16-bit files are measured against it in steps of 1/32768.
  render("wide.wav", {"--format", "double"});
  EXPECT_TRUE(ReadBytes(P("d1.wav")) ==
              ReadBytes(P("d2.wav")));  // the same command, the same bytes
  const Audio dithered = ReadAudio(P("d1.wav")), plain = ReadAudio(P("plain.wav")),
              wide = ReadAudio(P("wide.wav"));
  ASSERT_EQ(dithered.samples.size(), wide.samples.size());
  ASSERT_EQ(plain.samples.size(), wide.samples.size());
  std::size_t differ = 0, plainWrong = 0, beyondOneStep = 0;
  double sum = 0.0;
  for (std::size_t i = 0; i < wide.samples.size(); ++i) {
    // Without dither each sample is the double output rounded to the nearest 16-bit step.
    const double step = std::nearbyint(wide.samples[i] * 32768.0);
    // A 16-bit sample read as double is a whole number of steps over 32768, so scaling recovers it
    // exactly. For example, an output of 0.01 is 327.68 steps and must be stored as 328.
    plainWrong += std::nearbyint(plain.samples[i] * 32768.0) != step;
    const double d = std::nearbyint(dithered.samples[i] * 32768.0) - step;
    differ += d != 0.0;
    // Rounding moves a value by at most half a step and the noise by at most one, so the result
    // lies within one step of the plain rounding. From 327.68, noise of +0.9 gives 328.58, stored
    // as 329 (d = 1); noise of -1 gives 326.68, stored as 327 (d = -1).
    beyondOneStep += std::fabs(d) > 1.0;
    sum += d;
  }
  const double n = static_cast<double>(wide.samples.size());
  EXPECT_EQ(plainWrong, 0u);
  EXPECT_EQ(beyondOneStep, 0u);                     // triangular noise of one step either side
  // With triangular noise a sample lying f steps from its nearest step moves with probability 0.25
  // + f*f. Averaged over f from -0.5 to 0.5 that is one third, so 0.3 sits just below the expected
  // share.
  EXPECT_GT(static_cast<double>(differ), 0.3 * n);  // it is there
  EXPECT_LT(std::fabs(sum / n), 0.05);              // and adds no offset

  // 24-bit and float outputs are never dithered.
  for (const char* format : {"pcm24", "float"}) {
    const std::string a = std::string("a-") + format + ".wav",
                      b = std::string("b-") + format + ".wav";
    render(a, {"--format", format});
    render(b, {"--format", format, "--no-dither"});
    EXPECT_TRUE(ReadBytes(P(a)) == ReadBytes(P(b))) << format;
  }
}

// ---------------------------------------------------------------------------------------------
// One instance per channel, and --param.

TEST_P(ChainTest, EachChannelThroughItsOwnInstance) {
  std::vector<double> three;
  const std::vector<double> x = TestSignal(6000, 48000.0);
  // Each channel gets different content, so swapped or mixed channels show up: a value of 0.2
  // becomes the frame 0.2, 0.1, -0.04.
  for (double v : x) three.insert(three.end(), {v, 0.5 * v, -v * v});
  WriteAudio(P("three.wav"), three, 3, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  const Result r =
      Run({P("three.wav"), P("all.wav"), "--each-channel", "--drive", "8", "--plugin", GetParam()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const Audio all = ReadAudio(P("all.wav"));
  // The loop below indexes three samples per frame, so it must not run on any other channel count.
  ASSERT_EQ(all.info.channels, 3);
  for (int c = 0; c < 3; ++c) {
    const std::string one = "c" + std::to_string(c) + ".wav";
    // The reference for a channel is that channel rendered alone, in a process of its own. State
    // leaking from one channel into another would make the two differ.
    ASSERT_EQ(Run({P("three.wav"), P(one), "--channel", std::to_string(c), "--mono", "--drive", "8",
                   "--plugin", GetParam()})
                  .code,
              0);
    const Audio single = ReadAudio(P(one));
    std::size_t differ = 0;
    // Samples are interleaved: frame 2 of channel 1 is sample 3 * 2 + 1 = 7. Equality is exact
    // because both renders do the same arithmetic.
    for (std::size_t i = 0; i < single.samples.size(); ++i)
      differ += all.samples[3 * i + static_cast<std::size_t>(c)] != single.samples[i];
    EXPECT_EQ(differ, 0u) << "channel " << c;
  }
}

TEST_F(RenderTest, ParamSetsAnyParameterOfTheHostedPlugin) {
  MonoInput("in.wav");
  ASSERT_EQ(
      Run({P("in.wav"), P("knobs.wav"), "--level", "7", "--low", "3", "--plugin", VD_DUMMY_PLUGIN})
          .code,
      0);
  const std::string log = P("calls.log");
  // One parameter is addressed by index and the other by name; both must end in the same bytes as
  // --level and --low. The variable goes in front of the command unquoted, so its value is quoted
  // here.
  const Result r = Run({P("in.wav"), P("params.wav"), "--param", "1=7", "--param", "low=3",
                        "--plugin", VD_DUMMY_PLUGIN},
                       "VD_DUMMY_LOG=" + ShellQuote(log));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadBytes(P("knobs.wav")) == ReadBytes(P("params.wav")));
  const std::string calls = Slurp(log);
  // The two lines must be adjacent and in command-line order: "low" was resolved to index 3, and
  // each value arrived as text.
  EXPECT_NE(calls.find("text 1 7\ntext 3 3\n"), std::string::npos) << calls;
  // Another plug-in reads its texts its own way: they reach it as typed.
  fs::remove(log);
  ASSERT_EQ(Run({"--list-params", "--param", "Drive=0x5", "--plugin", VD_DUMMY_PLUGIN},
                "VD_DUMMY_LOG=" + ShellQuote(log))
                .code,
            0);
  EXPECT_NE(Slurp(log).find("text 2 0x5\n"), std::string::npos);
#ifdef VD_REAL_PLUGIN
  // VARNO DURNEL's own texts are checked as its options are.
  const Result own = Run({"--list-params", "--param", "Drive=0x5", "--plugin", VD_REAL_PLUGIN});
  EXPECT_EQ(own.code, 2);
  EXPECT_NE(own.err.find("Drive: value '0x5' is not a number"), std::string::npos) << own.err;
  // Index 2 is Drive, and the listing shows the value just set, so --param takes effect before the
  // parameters are listed.
  const Result set = Run({"--list-params", "--param", "2=7.5", "--plugin", VD_REAL_PLUGIN});
  EXPECT_NE(set.out.find("7.500"), std::string::npos) << set.out;
#endif
}

// ---------------------------------------------------------------------------------------------
// vd-screenshot.

#ifdef VD_SCREENSHOT_EXE
TEST_F(RenderTest, ScreenshotChecksItsValues) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } const cases[] = {
      {{"@/p.png", "Drive=11"}, 2, "vd-screenshot: Drive: value 11 lies outside 0 to 10"},
      {{"@/p.png", "Drive=abc"}, 2, "vd-screenshot: Drive: value 'abc' is not a number"},
      {{"@/p.png", "Drive=0x5"}, 2, "value '0x5' is not a number"},
      {{"@/p.png", "Quality=0.5"}, 2, "value 0.5 is not 0 or 1"},
      {{"@/p.png", "Fuzz=1"}, 2, "vd-screenshot: no parameter named 'Fuzz'"},
      {{"@/p.png", "Drive"}, 2, "unknown argument 'Drive'"},
      {{"@/p.png", "--fuzz", "1"}, 2, "vd-screenshot: unknown option '--fuzz'"},
      {{"@/p.png", "--drive"}, 2, "vd-screenshot: --drive needs a value"},
      {{"--drive", "12", "@/p.png"}, 2, "vd-screenshot: Drive: value 12 lies outside 0 to 10"},
      {{"@/p.png", "@/q.png"}, 2, "unknown argument"},
      {{"--scale", "3", "@/p.png"}, 2, "--scale takes 1, 1.5 or 2, not '3'"},
      {{}, 2, "give the PNG to write"},
      {{"@/sub/p.png"}, 1, "cannot write"},
  };
  // Taken once, before any run. A rejected command must leave the folder exactly as it was,
  // without even an empty PNG.
  const std::vector<std::string> before = Listing();
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (std::string a : c.args)
      args.push_back(a.rfind("@", 0) == 0 ? dir.string() + a.substr(1) : a);
    const Result r = RunProgram(VD_SCREENSHOT_EXE, args);
    EXPECT_EQ(r.code, c.code) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Listing(), before) << c.message;
  }
  // Help is help, not a file named --help.
  const Result help = RunShell("cd " + ShellQuote(dir.string()) + " && " +
                               ShellQuote(VD_SCREENSHOT_EXE) + " --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: vd-screenshot OUT.png"), std::string::npos);
  EXPECT_NE(help.out.find("Drive     0 to 10 (default 5)"), std::string::npos) << help.out;
  EXPECT_EQ(Listing(), before);
  // The lower-case name and the blank after "=" must both be accepted. This picture, with Drive 8
  // and Blend 2, is the one the replacement checks below start from.
  const Result ok = RunProgram(VD_SCREENSHOT_EXE, {P("p.png"), "drive=8", "Blend= 2"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_GT(fs::file_size(P("p.png")), 1000u);
  // Options anywhere, and varno-render's form of a setting beside Name=value: the same picture.
  ASSERT_EQ(RunProgram(VD_SCREENSHOT_EXE, {P("a.png"), "--scale", "2", "Drive=8"}).code, 0);
  ASSERT_EQ(RunProgram(VD_SCREENSHOT_EXE, {"--scale", "2", "--drive", "8", P("b.png")}).code, 0);
  ASSERT_EQ(RunProgram(VD_SCREENSHOT_EXE, {"--scale=2", P("c.png"), "--drive=8"}).code, 0);
  EXPECT_TRUE(ReadBytes(P("a.png")) == ReadBytes(P("b.png")));
  EXPECT_TRUE(ReadBytes(P("a.png")) == ReadBytes(P("c.png")));
  EXPECT_FALSE(ReadBytes(P("a.png")) == ReadBytes(P("p.png")));  // 840 x 600, not 420 x 300
  // An existing picture is replaced only with -y (before or after the name).
  const Bytes hot = ReadBytes(P("p.png"));
  const Result kept = RunProgram(VD_SCREENSHOT_EXE, {P("p.png")});
  EXPECT_EQ(kept.code, 1);
  // Compared whole rather than as a substring: nothing else may be printed.
  EXPECT_EQ(kept.err,
            "vd-screenshot: '" + P("p.png") + "' exists: give -y (--force) to replace it\n");
  EXPECT_TRUE(ReadBytes(P("p.png")) == hot);
  // The first element spells out its type so that the loop can deduce the list's element type; the
  // second can then be a plain braced list.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-y", P("p.png")}, {P("p.png"), "--force"}}) {
    fs::copy_file(P("p.png"), P("hot.png"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(RunProgram(VD_SCREENSHOT_EXE, args).code, 0);
    EXPECT_FALSE(ReadBytes(P("p.png")) == hot);  // the default panel, not Drive 8
    // Puts the Drive 8 picture back for the next pass. Otherwise p.png would already hold the
    // default panel, and the inequality would hold even if --force replaced nothing.
    fs::copy_file(P("hot.png"), P("p.png"), fs::copy_options::overwrite_existing);
  }
}
#endif

// The progress bar's line: share, file count, speed and time left.
TEST(ProgressLine, ShowsFilesSpeedAndTimeLeft) {
  // Half done fills half the bar. The second argument counts finished files, so 1 of 4 reads "file
  // 2 of 4", and 75.4 s is shown as 1:15.
  EXPECT_EQ(render::ProgressLine(0.5, 1, 4, 37.5, 75.4),
            "[###############...............]  50%  file 2 of 4  37.5x real time  1:15 left");
  // A single file gets no file count, a speed of 0 is left out, and a negative time means unknown
  // and is left out too.
  EXPECT_EQ(render::ProgressLine(0.0, 0, 1, 0.0, -1.0), "[..............................]   0%");
  // With all 3 files finished the count stays at 3 rather than going on to 4. A time of zero,
  // unlike a negative one, is printed.
  EXPECT_EQ(render::ProgressLine(1.0, 3, 3, 120.0, 0.0),
            "[##############################] 100%  file 3 of 3  120.0x real time  0:00 left");
  // A stream that does not say its length: what is rendered and the speed, no share, no time.
  EXPECT_EQ(render::UnsizedProgressLine(75.4, 0, 1, 37.5), "1:15 rendered  37.5x real time");
  EXPECT_EQ(render::UnsizedProgressLine(3.0, 1, 2, 0.0), "0:03 rendered  file 2 of 2");
}

// Without this the TEST_P cases would have no plug-in to run with. PluginName supplies the suffix,
// which must be unique within the suite: "test_effect", and "real" when that plug-in is built.
INSTANTIATE_TEST_SUITE_P(Plugins, ChainTest, ::testing::ValuesIn(Plugins()), PluginName);

}  // namespace
