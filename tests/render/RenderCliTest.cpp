// varno-render run as a process: bad input, bit-exact renders, block-size independence, state
// files, clipping, batches and the order of host calls.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "VstAbi.h"
#include "VstInstance.h"
#include "VstModule.h"

namespace fs = std::filesystem;

namespace {

using namespace render_test;

// The plug-in driven directly, as a host would, in one block: the reference for the CLI.
std::vector<std::vector<double>> DriveDirectly(
    const std::string& so, const std::vector<double>& in, double rate,
    const std::vector<std::pair<int, std::string>>& texts) {
  // The module is declared before the instance, so it is destroyed after it: the library stays
  // loaded until the instance has made its last calls into it.
  vsthost::Module lib(so.c_str());
  EXPECT_TRUE(lib.IsOpen()) << lib.Error();
  // The ASSERT macros return from a void function, and this one returns samples, so a library that
  // fails to open is reported by the EXPECT above and left by hand with an empty result.
  if (!lib.IsOpen()) return {};
  vsthost::Instance plug(lib.Entry(), &vsthost::QuietHost);
  EXPECT_NE(plug.Effect(), nullptr);
  const auto frames = static_cast<vst::int32>(in.size());
  // The whole signal is declared as one block, which lets the single Process call below cover all
  // frames. Start also switches the plug-in on, so the texts that follow arrive in the same place
  // as in the command-line program: after "mains 1" and before the first block.
  plug.Start(rate, frames);
  for (const auto& [index, text] : texts) {
    // The dispatcher is handed a pointer to writable characters, so it gets a copy of the text and
    // the caller's list stays const.
    std::string copy = text;
    plug.Dispatch(vst::effString2Parameter, index, 0, copy.data());
  }
  // Both input channels carry the same mono signal, each in its own buffer.
  std::vector<double> in0 = in, in1 = in;
  // Buffers of double select the double process call, so the reference has never passed through
  // float and can be compared with a 64-bit file bit for bit.
  std::vector<std::vector<double>> out(2, std::vector<double>(in.size()));
  double* ins[2] = {in0.data(), in1.data()};
  double* outs[2] = {out[0].data(), out[1].data()};
  plug.Process(ins, outs, frames);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Bad input: one line naming the file or value, a non-zero exit, nothing left in the folder.

struct BadCase {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the test folder
  // A fragment that may stand anywhere in the error line. Its first '@' is replaced wherever it
  // occurs, whereas in args an '@' counts at the start of an argument alone.
  const char* message;
  int code;  // 1 failure, 2 usage error
};

// Builds the 56 bytes that precede the data of a preset: magic and size (8), kind, format, ID,
// version and count (4 each, so 20), and a 28-byte name. The size field at bytes 4 to 7 is left at
// zero, and a caller that needs a true size fills it in afterwards.
Bytes FxpHead(const char* kind, const char* id, int count) {
  Bytes b = {'C', 'c', 'n', 'K', 0, 0, 0, 0};
  b.insert(b.end(), kind, kind + 4);
  b.insert(b.end(), {0, 0, 0, 1});
  b.insert(b.end(), id, id + 4);
  b.insert(b.end(), {0, 0, 0, 1});
  // The count is written big-endian through its lowest byte alone, so it has to stay at 255 or
  // below.
  b.insert(b.end(), {0, 0, 0, static_cast<std::uint8_t>(count)});
  b.resize(b.size() + 28, 0);
  return b;
}

// All input files are made first, then the folder is listed, then each case runs against that same
// folder. Since a case must leave the listing unchanged, the cases do not depend on their order,
// and a new fixture file has to be created before the listing is taken.
TEST_F(RenderTest, BadInputFailsWithOneLineAndLeavesNoFile) {
  MonoInput("in.wav");
  MonoInput("taken.wav");
  std::ofstream(P("notaudio.wav")) << "this is not audio\n";
  std::ofstream(P("plain.txt")) << "not a plug-in\n";
  fs::create_directory(P("sub"));
  // Nine parameters of 4 bytes follow the 56-byte head, 92 bytes in all. The length is therefore
  // right, and the refusal has to come from the foreign ID rather than from a short file.
  Bytes otherId = FxpHead("FxCk", "Abcd", 9);
  otherId.resize(otherId.size() + 36, 0);
  WriteBytes(P("other.fxp"), otherId);
  // The ID matches here, but 10 bytes follow where nine parameters need 36, so the length is what
  // is wrong.
  Bytes truncated = FxpHead("FxCk", "Dumy", 9);
  truncated.resize(truncated.size() + 10, 0);
  WriteBytes(P("short.fxp"), truncated);
  // ID and length are both right; the first letter of the magic is the one difference from a file
  // that would pass these checks.
  Bytes badMagic = FxpHead("FxCk", "Dumy", 9);
  badMagic[0] = 'X';
  badMagic.resize(badMagic.size() + 36, 0);
  WriteBytes(P("magic.fxp"), badMagic);
  // A program block is 80 bytes, 8 of head and nine doubles, so 40 bytes end in the middle of the
  // values.
  WriteBytes(P("short.bin"), Bytes(40, 0));
  // The full 80 bytes, so that the length check passes and the zeroed magic is what gets refused.
  Bytes binMagic(80, 0);
  WriteBytes(P("magic.bin"), binMagic);
  // A bank head with its ID at bytes 16 to 19, the same place as in a program. The resize to 160
  // takes it past the 156 bytes of a bank head, so the ID is reached before any complaint about
  // length.
  Bytes bankOther = {'C', 'c', 'n', 'K', 0, 0, 0,   0,   'F', 'x',
                     'B', 'k', 0,   0,   0, 2, 'A', 'b', 'c', 'd'};
  bankOther.resize(160, 0);
  WriteBytes(P("other.fxb"), bankOther);
  // One NaN at frame 1234 of an otherwise ordinary signal; the expected message names that very
  // frame, which pins down that frames are counted from 0.
  std::vector<double> poisoned = TestSignal(4800, 48000.0);
  poisoned[1234] = std::numeric_limits<double>::quiet_NaN();
  WriteAudio(P("poisoned.wav"), poisoned, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  // At 4000 Hz this file lies below the 8000 Hz floor quoted in the messages of the cases that use
  // it.
  WriteAudio(P("slow.wav"), TestSignal(400, 4000.0), 1, 4000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);

  const std::string dummy = VD_DUMMY_PLUGIN;
  // Exit code 2 goes to what can be judged wrong from the command line and parameter ranges, such
  // as an unknown option or a value out of range; code 1 goes to what fails on files, plug-ins or
  // audio. A case without its own --plugin runs against the test effect.
  std::vector<BadCase> cases = {
      {"missing input", {"@/missing.wav", "@/out.wav"}, "missing.wav' does not exist", 1},
      {"input not audio",
       {"@/notaudio.wav", "@/out.wav"},
       "notaudio.wav' is not a readable audio file",
       1},
      {"input is a folder", {"@/sub", "@/out.wav"}, "sub' is a folder", 1},
      {"no such channel", {"@/in.wav", "@/out.wav", "--channel", "3"}, "there is no channel 3", 1},
      {"output is the input", {"@/in.wav", "@/in.wav"}, "is the input file", 2},
      {"output is the input by another name",
       {"@/in.wav", "@/sub/../in.wav"},
       "is the input file",
       2},
      {"output folder missing", {"@/in.wav", "@/nowhere/out.wav"}, "cannot write to folder", 1},
      {"output folder is a file", {"@/in.wav", "@/in.wav/out.wav"}, "cannot write to folder", 1},
      {"unknown output extension", {"@/in.wav", "@/out.xyz"}, "unknown extension '.xyz'", 2},
      {"format the container cannot hold",
       {"@/in.wav", "@/out.flac", "--format", "double"},
       "cannot hold sample format double",
       2},
      {"not a number", {"@/in.wav", "@/out.wav", "--drive", "loud"}, "'loud' is not a number", 2},
      {"number with junk", {"@/in.wav", "@/out.wav", "--level", "7x"}, "'7x' is not a number", 2},
      {"above the range",
       {"@/in.wav", "@/out.wav", "--drive", "12"},
       "value 12 lies outside 0 to 10",
       2},
      {"below the range",
       {"@/in.wav", "@/out.wav", "--blend", "-0.5"},
       "value -0.5 lies outside 0 to 10",
       2},
      {"input above 2",
       {"@/in.wav", "@/out.wav", "--input", "2.001"},
       "value 2.001 lies outside 0 to 2",
       2},
      {"quality between",
       {"@/in.wav", "@/out.wav", "--quality", "0.5"},
       "value 0.5 is not 0 or 1",
       2},
      {"unknown option", {"@/in.wav", "@/out.wav", "--dirve", "5"}, "--dirve", 2},
      {"missing value", {"@/in.wav", "@/out.wav", "--drive"}, "--drive", 2},
      {"one file only", {"@/in.wav"}, "missing the output file", 2},
      {"state missing",
       {"@/in.wav", "@/out.wav", "--state", "@/none.fxp"},
       "none.fxp' does not exist",
       1},
      {"state truncated",
       {"@/in.wav", "@/out.wav", "--state", "@/short.fxp"},
       "short.fxp' is truncated",
       1},
      {"state wrong magic",
       {"@/in.wav", "@/out.wav", "--state", "@/magic.fxp"},
       "magic.fxp' is not a VST preset",
       1},
      {"state of another plug-in",
       {"@/in.wav", "@/out.wav", "--state", "@/other.fxp"},
       "belongs to plug-in 'Abcd', not to 'Dumy'",
       1},
      {"bank of another plug-in",
       {"@/in.wav", "@/out.wav", "--state", "@/other.fxb"},
       "belongs to plug-in 'Abcd'",
       1},
      {"block truncated",
       {"@/in.wav", "@/out.wav", "--state", "@/short.bin"},
       "short.bin' is truncated",
       1},
      {"block wrong magic",
       {"@/in.wav", "@/out.wav", "--state", "@/magic.bin"},
       "magic.bin' is not a program block",
       1},
      {"state of unknown kind",
       {"@/in.wav", "@/out.wav", "--state", "@/in.wav"},
       "unknown extension (use .fxp",
       2},
      {"saving to unknown kind",
       {"@/in.wav", "@/out.wav", "--save-state", "@/s.txt"},
       "s.txt' has an unknown extension",
       2},
      {"plug-in missing",
       {"@/in.wav", "@/out.wav", "--plugin", "@/none.so"},
       "none.so' does not exist",
       1},
      {"plug-in not a library",
       {"@/in.wav", "@/out.wav", "--plugin", "@/plain.txt"},
       "plain.txt' cannot be loaded",
       1},
      {"plug-in without entry",
       {"@/in.wav", "@/out.wav", "--plugin", VD_NO_ENTRY_PLUGIN},
       "exports no VSTPluginMain",
       1},
      {"entry returns null",
       {"@/in.wav", "@/out.wav", "--plugin", VD_NULL_ENTRY_PLUGIN},
       "its entry point returned no effect",
       1},
      {"no preset or plot from a failed render",
       {"@/missing.wav", "@/out.wav", "--save-state", "@/s.fxp", "--response", "@/r.svg"},
       "missing.wav' does not exist",
       1},
      // Values are read as the plug-in's text entry reads them, or refused.
      {"hexadecimal value",
       {"@/in.wav", "@/out.wav", "--drive", "0x5"},
       "--drive: value '0x5' is not a number",
       2},
      {"hexadecimal float",
       {"@/in.wav", "@/out.wav", "--blend", "0x1p3"},
       "value '0x1p3' is not a number",
       2},
      {"two signs", {"@/in.wav", "@/out.wav", "--level=--5"}, "value '--5' is not a number", 2},
      {"infinity", {"@/in.wav", "@/out.wav", "--level", "inf"}, "value 'inf' is not a number", 2},
      {"huge",
       {"@/in.wav", "@/out.wav", "--drive", "1e309"},
       "value 1e309 is out of range: 0 to 10",
       2},
      {"tiny",
       {"@/in.wav", "@/out.wav", "--drive", "1e-400"},
       "value 1e-400 is out of range: 0 to 10",
       2},
      {"negative channel",
       {"@/in.wav", "@/out.wav", "--channel", "-1"},
       "--channel: value '-1' is not a whole number from 0 to 1023",
       2},
      {"block in hex",
       {"@/in.wav", "@/out.wav", "--block", "0x10"},
       "value '0x10' is not a whole number from 1 to 65536",
       2},
      {"output without extension",
       {"@/in.wav", "@/out"},
       "output '@/out' has no extension: end it in .wav",
       2},
      {"unknown type", {"@/in.wav", "-", "--type", "mp9"}, "unknown --type 'mp9'", 2},
      {"output exists",
       {"@/in.wav", "@/taken.wav"},
       "output '@/taken.wav' exists: give --force (-y) to replace it",
       1},
      {"state output exists", {"--save-state", "@/other.fxp"}, "output '@/other.fxp' exists", 1},
      {"param without text",
       {"@/in.wav", "@/out.wav", "--param", "Drive"},
       "--param 'Drive': give INDEX=TEXT or NAME=TEXT",
       2},
      {"param index beyond",
       {"@/in.wav", "@/out.wav", "--param", "9=1"},
       "has no parameter 9 (it has 9, from 0)",
       2},
      {"param name unknown",
       {"@/in.wav", "@/out.wav", "--param", "Fuzz=1"},
       "has no parameter 'Fuzz' (see --list-params)",
       2},
      {"each channel and mono",
       {"@/in.wav", "@/out.wav", "--each-channel", "--mono"},
       "goes with neither --mono nor --channel",
       2},
      {"standard input in a batch",
       {"-o", "@/sub", "-"},
       "standard input ('-') cannot be part of a batch",
       2},
      {"batch folder not made for a failed batch",
       {"-o", "@/new/folder", "@/missing.wav"},
       "missing.wav' does not exist",
       1},
      {"parameter list onto the audio",
       {"@/in.wav", "-", "--list-params"},
       "--list-params prints to standard output",
       2},
      {"range the wrong way",
       {"--response", "@/r.svg", "--range-db", "6:-6"},
       "--range-db '6:-6': give LOW:HIGH",
       2},
      {"transfer not svg", {"--transfer", "@/t.png"}, "plot '@/t.png' must end in .svg", 2},
      {"transfer frequency",
       {"--transfer", "@/t.svg", "--freq", "5000"},
       "--freq: value 5000 lies outside 10 to 2000",
       2},
      {"transfer harmonics above half the rate",
       {"--transfer", "@/t.svg", "--freq", "1500", "--rate", "22050"},
       "its 9th harmonic must lie below 11025 Hz",
       2},
  };
  // A plug-in that puts out NaN (the test effect passes its input's NaN on) writes nothing.
  cases.push_back({"output not a number",
                   {"@/poisoned.wav", "@/out.wav"},
                   "put out NaN at frame 1234 of '@/poisoned.wav'; nothing written",
                   1});
#ifdef VD_REAL_PLUGIN
  // The test effect passes no such judgement on the rate in these cases, so the ones that expect a
  // refusal by the plug-in name the real one explicitly.
  cases.push_back({"rate the plug-in refuses",
                   {"@/slow.wav", "@/out.wav", "--plugin", VD_REAL_PLUGIN},
                   "has a sample rate of 4000 Hz; VARNO DURNEL runs at 8000 to 768000 Hz",
                   1});
  cases.push_back({"a parameter the plug-in takes from no command line",
                   {"@/in.wav", "@/out.wav", "--param", "Bypass=1", "--plugin", VD_REAL_PLUGIN},
                   "plug-in refused Bypass value '1'",
                   2});
  // A batch folder and a response plot are asked for together. The message speaks of the plot, not
  // of the file, so the plot's rate is refused in its own right.
  cases.push_back(
      {"plot rate the plug-in refuses",
       {"@/slow.wav", "--out-dir", "@/sub", "--response", "@/r.svg", "--plugin", VD_REAL_PLUGIN},
       "the plot has a sample rate of 4000 Hz; VARNO DURNEL runs at 8000 to 768000 Hz",
       1});
#endif
  if (geteuid() != 0) {  // permissions do not stop root
    // The copy is made before the listing below, so the locked file counts as part of the folder's
    // starting state.
    fs::copy_file(P("in.wav"), P("locked.wav"));
    fs::permissions(P("locked.wav"), fs::perms::none);
    cases.push_back({"unreadable input",
                     {"@/locked.wav", "@/out.wav"},
                     "locked.wav' is not a readable audio file",
                     1});
  }
  // Taken after the last fixture is in place. Anything a failed run adds or removes then shows as
  // a difference, and the name of the case says which run did it.
  const std::vector<std::string> before = Listing();
  for (const BadCase& c : cases) {
    std::vector<std::string> args;
    // The argument is taken by value because it is rewritten: with the folder /tmp/x, "@/in.wav"
    // becomes "/tmp/x/in.wav". An '@' further inside an argument is left as it is.
    for (std::string a : c.args) {
      if (a.rfind("@", 0) == 0) a = dir.string() + a.substr(1);
      args.push_back(a);
    }
    // The test effect is added unless the case has an argument that is exactly "--plugin", which
    // leaves the cases about missing or unusable plug-ins with their own path.
    if (std::find(args.begin(), args.end(), "--plugin") == args.end())
      args.insert(args.end(), {"--plugin", dummy});
    const Result r = Run(args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    std::string message = c.message;
    // Error lines quote full paths, so the placeholder is expanded here too: "output '@/out' has
    // no extension" is looked for with the real folder in it. A second '@' in one message would
    // stay unexpanded.
    if (const std::size_t at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, dir.string());
    EXPECT_NE(r.err.find(message), std::string::npos) << c.what << ": " << r.err;
    // The limit keeps a usage text or a dump of details from passing as the one-line error.
    EXPECT_LT(r.err.size(), 300u) << c.what;
    // Exactly one newline means one complete line: none would be an unfinished line, two a second
    // message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    // Standard output can carry audio or a parameter list, so a failed run must put nothing there,
    // not even when "-" was given as the output.
    EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
    EXPECT_EQ(Listing(), before) << c.what;
  }
  // The input is never touched.
  EXPECT_EQ(ReadAudio(P("in.wav")).samples, TestSignal(24000, 48000.0));
}

// Both texts belong on standard output with exit code 0, since they were asked for and are no
// errors.
TEST_F(RenderTest, HelpAndVersion) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* flag :
       {"--drive", "--state", "--save-state", "--out-dir", "--jobs", "--response", "--list-params",
        "--format", "--mono", "--channel", "--block", "--quiet"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  const Result version = Run({"--version"});
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test; the version number after the space is left open.
  EXPECT_EQ(version.out.rfind("varno-render ", 0), 0u) << version.out;
}

// ---------------------------------------------------------------------------------------------
// Audio through the plug-in.

TEST_P(RenderWithPlugin, Float64RenderIsBitIdenticalToDrivingThePluginDirectly) {
  // The test signal is 24000 frames at 48 kHz, which is the 0.50 s expected in the summary line.
  MonoInput("in.wav");
  const Result r =
      Run({P("in.wav"), P("out.wav"), "--drive", "7", "--blend", "3", "--plugin", GetParam()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("out.wav: 0.50 s, peak "), std::string::npos) << r.out;

  const Audio out = ReadAudio(P("out.wav"));
  EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  EXPECT_EQ(out.info.samplerate, 48000);
  ASSERT_EQ(out.info.channels, 2);
  // Parameter 2 is Drive and 6 is Blend, so these texts are the same settings as --drive 7 and
  // --blend 3 above. An index that drifts from the option's parameter would show up as differing
  // samples.
  const auto want =
      DriveDirectly(GetParam(), TestSignal(24000, 48000.0), 48000.0, {{2, "7"}, {6, "3"}});
  // The file holds the two channels interleaved, 48000 values for 24000 frames. The assertion has
  // to stop the test on a mismatch because the loop below indexes by the reference's length.
  ASSERT_EQ(out.samples.size(), 2 * want[0].size());
  std::size_t differ = 0;
  // Frame i has its left value at 2i and its right value at 2i + 1. Comparing the 8 bytes is
  // stricter than ==, which takes 0.0 and -0.0 as equal. Mismatches are counted so that a failure
  // gives one number instead of a message per sample.
  for (std::size_t i = 0; i < want[0].size(); ++i) {
    differ += std::memcmp(&out.samples[2 * i], &want[0][i], 8) != 0;
    differ += std::memcmp(&out.samples[2 * i + 1], &want[1][i], 8) != 0;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(*std::max_element(want[0].begin(), want[0].end()), 0.01);  // it made sound

  // --mono writes the first channel alone.
  ASSERT_EQ(Run({P("in.wav"), P("mono.wav"), "--mono", "--drive", "7", "--blend", "3", "--plugin",
                 GetParam()})
                .code,
            0);
  const Audio mono = ReadAudio(P("mono.wav"));
  ASSERT_EQ(mono.info.channels, 1);
  // With one channel the samples lie side by side, so the whole file can be compared with the left
  // reference in a single call.
  EXPECT_EQ(0, std::memcmp(mono.samples.data(), want[0].data(), 8 * want[0].size()));
}

// The reference uses the program's default block size, and the complete files are compared, header
// included, not just the samples.
TEST_P(RenderWithPlugin, BlockSizeChangesNoBit) {
  MonoInput("in.wav");
  ASSERT_EQ(Run({P("in.wav"), P("ref.wav"), "--low", "2", "--plugin", GetParam()}).code, 0);
  const Bytes reference = ReadBytes(P("ref.wav"));
  // 1 and 65536 are the ends of the range --block accepts. 17 and 2027 do not divide 24000, so
  // they finish on a short block (2027 leaves 1703 frames), and 65536 takes the whole signal in
  // one block.
  for (const char* block : {"1", "17", "2027", "65536"}) {
    const std::string name = std::string("b") + block + ".wav";
    const Result r =
        Run({P("in.wav"), P(name), "--low", "2", "--block", block, "--plugin", GetParam()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadBytes(P(name)) == reference) << "block " << block;
  }
}

TEST_P(RenderWithPlugin, InputChannelAndSampleFormatFollowTheInput) {
  // A stereo PCM24 input: channel 1 is fed with --channel 1, the output stays PCM24.
  std::vector<double> stereo;
  const std::vector<double> x = TestSignal(4800, 44100.0);
  // Each frame is silence on channel 0 and the signal on channel 1, so the energy of a render
  // tells which channel was fed.
  for (double v : x) stereo.insert(stereo.end(), {0.0, v});
  WriteAudio(P("st.wav"), stereo, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // Without --channel the first channel is used, which is the silent one here.
  ASSERT_EQ(Run({P("st.wav"), P("c0.wav"), "--plugin", GetParam()}).code, 0);
  ASSERT_EQ(Run({P("st.wav"), P("c1.wav"), "--channel", "1", "--plugin", GetParam()}).code, 0);
  // The extension picks the container while the sample format still follows the input, so the FLAC
  // file is expected in 24 bits; in the run after it, --format overrides the input's format.
  ASSERT_EQ(Run({P("st.wav"), P("c1.flac"), "--channel", "1", "--plugin", GetParam()}).code, 0);
  ASSERT_EQ(Run({P("st.wav"), P("c1f.wav"), "--channel", "1", "--format", "float", "--plugin",
                 GetParam()})
                .code,
            0);
  const Audio c0 = ReadAudio(P("c0.wav")), c1 = ReadAudio(P("c1.wav"));
  EXPECT_EQ(c1.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(c1.info.samplerate, 44100);
  EXPECT_EQ(ReadAudio(P("c1.flac")).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  EXPECT_EQ(ReadAudio(P("c1f.wav")).info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  double energy0 = 0, energy1 = 0;
  for (double v : c0.samples) energy0 += v * v;
  for (double v : c1.samples) energy1 += v * v;
  // The render of the silent channel must be at least 30 dB weaker. The added 1e-9 matters when
  // energy0 is exactly 0: without it any trace of output would be enough, and with it the fed
  // channel has to have made real sound.
  EXPECT_GT(energy1, 1000.0 * energy0 + 1e-9);
}

TEST_P(RenderWithPlugin, HotPcm16RenderClipsWithAWarning) {
  // A loud input of 0.9 together with Input, Level and Drive at their maximum is meant to push the
  // output past full scale; the check on beyond further down proves that it did.
  MonoInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 24000, 0.9);
  const Result r = Run({P("in.wav"), P("hot.wav"), "--input", "2", "--level", "10", "--drive", "10",
                        "--plugin", GetParam()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: " + P("hot.wav") + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("samples clipped (peak "), std::string::npos) << r.err;
  // Clipped, not wrapped: the same render in doubles, limited to full scale, is what the file
  // holds.
  ASSERT_EQ(Run({P("in.wav"), P("hot64.wav"), "--input", "2", "--level", "10", "--drive", "10",
                 "--format", "double", "--plugin", GetParam()})
                .code,
            0);
  // The double file shows the values before limiting, so it tells which samples of the 16-bit file
  // had to be clipped.
  const Audio hot = ReadAudio(P("hot.wav")), wide = ReadAudio(P("hot64.wav"));
  EXPECT_EQ(hot.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(hot.samples.size(), wide.samples.size());
  std::size_t beyond = 0, bad = 0;
  // The step of 2 looks at the left channel, one value per frame.
  for (std::size_t i = 0; i < wide.samples.size(); i += 2) {
    const double v = wide.samples[i];
    if (v > 1.0 || v < -1.0) {
      ++beyond;
      // A wrapped sample comes back with the wrong sign: 1.2 would turn into about -0.8 in 16
      // bits, where a clipped one reads as 32767/32768. The sign test catches the first, and 0.999
      // leaves room for the last step of the 16-bit scale.
      bad += (v > 0) != (hot.samples[i] > 0) || std::fabs(hot.samples[i]) < 0.999;
    }
  }
  // Without a sample beyond full scale the loop would have tested nothing and bad would be 0 for
  // no reason.
  EXPECT_GT(beyond, 0u);
  EXPECT_EQ(bad, 0u);
  // The warning counts against 24000, the number of frames, and not against the 48000 interleaved
  // values, so the count from one channel must match it exactly.
  const std::string count = std::to_string(beyond) + " of 24000 samples clipped";
  EXPECT_NE(r.err.find(count), std::string::npos) << r.err << " wanted " << count;
  // --quiet silences the summary; the warning stays.
  const Result quiet = Run({P("in.wav"), P("hot2.wav"), "--level", "10", "--input", "2", "--drive",
                            "10", "-q", "--plugin", GetParam()});
  // The settings are the same as before, given in another order, so the same count is expected in
  // the warning for the second file.
  EXPECT_EQ(quiet.code, 0);
  EXPECT_TRUE(quiet.out.empty()) << quiet.out;
  EXPECT_NE(quiet.err.find("warning: " + P("hot2.wav") + ": " + count), std::string::npos)
      << quiet.err;
  EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;
}

TEST_P(RenderWithPlugin, BatchEqualsSingleRuns) {
  for (int i = 0; i < 4; ++i) {
    // Lengths (6000, 6999, 7998, 8997 frames) and levels all differ, so outputs swapped between
    // parallel jobs, or state carried from one file into the next, cannot go unnoticed. Four files
    // over three jobs also mean that some job handles more than one.
    WriteAudio(P("in" + std::to_string(i) + ".wav"),
               TestSignal(6000 + 999 * i, 48000.0, 0.1 + 0.1 * i), 1, 48000,
               SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  }
  fs::create_directory(P("out"));
  const Result r =
      Run({"--out-dir", P("out"), P("in0.wav"), P("in1.wav"), P("in2.wav"), P("in3.wav"), "--jobs",
           "3", "--drive", "8", "--blend", "2", "--plugin", GetParam()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;  // no progress bar when stderr is no terminal
  for (int i = 0; i < 4; ++i) {
    const std::string name = "in" + std::to_string(i) + ".wav";
    // single.wav is written again on each turn, and an existing output is refused without -y.
    ASSERT_EQ(Run({P(name), P("single.wav"), "-y", "--drive", "8", "--blend", "2", "--plugin",
                   GetParam()})
                  .code,
              0);
    EXPECT_TRUE(ReadBytes(P("out/" + name)) == ReadBytes(P("single.wav"))) << name;
  }
  // A bad file in a batch fails alone; the others are written.
  std::ofstream(P("bad.wav")) << "nope";
  // The results of the first batch have to go: in0.wav would be refused as existing, and the
  // leftovers would spoil the count of entries at the end.
  fs::remove_all(P("out"));
  fs::create_directory(P("out"));
  const Result mixed =
      Run({"--out-dir", P("out"), P("in0.wav"), P("bad.wav"), "--plugin", GetParam()});
  EXPECT_NE(mixed.code, 0);
  EXPECT_NE(mixed.err.find("bad.wav' is not a readable audio file"), std::string::npos)
      << mixed.err;
  EXPECT_TRUE(fs::exists(P("out/in0.wav")));
  // One entry in the folder means that the failed file left neither an output nor a partial one
  // beside in0.wav.
  EXPECT_EQ(std::distance(fs::directory_iterator(P("out")), fs::directory_iterator()), 1);
}

// The plot and the rendered sine are two routes to the same gain: one is read back from the drawn
// curve, the other measured from audio at the same settings.
TEST_P(RenderWithPlugin, ResponsePlotAgreesWithARenderedSine) {
  const std::vector<std::string> settings = {"--drive", "8", "--blend",  "2",
                                             "--low",   "7", "--plugin", GetParam()};
  std::vector<std::string> args = {"--response", P("r.svg")};
  args.insert(args.end(), settings.begin(), settings.end());
  ASSERT_EQ(Run(args).code, 0);
  const std::string svg = Slurp(P("r.svg"));
  // The first item is the label on the plot's frequency axis by which the curve is looked up, the
  // second the frequency of the sine; the two must name the same point.
  for (const auto& [tick, hertz] :
       std::vector<std::pair<std::string, double>>{{"100", 100.0}, {"1k", 1000.0}}) {
    // Two seconds at 48 kHz: one for the plug-in to settle and one to measure.
    std::vector<double> sine(96000);
    for (std::size_t i = 0; i < sine.size(); ++i)
      sine[i] = 0.001 * std::sin(2 * M_PI * hertz * double(i) / 48000.0);
    WriteAudio(P("sine.wav"), sine, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    // With --mono the output has one value per frame and can be indexed like the input; -y is
    // needed because the second frequency writes the same file again.
    args = {P("sine.wav"), P("out.wav"), "--mono", "-y"};
    args.insert(args.end(), settings.begin(), settings.end());
    ASSERT_EQ(Run(args).code, 0);
    const Audio out = ReadAudio(P("out.wav"));
    double in2 = 0, out2 = 0;  // over the second half, once settled
    // The measured second holds whole cycles, 100 or 1000 of them, so no cut-off period biases the
    // sums.
    for (std::size_t i = 48000; i < sine.size(); ++i)
      in2 += sine[i] * sine[i], out2 += out.samples[i] * out.samples[i];
    // The sums are energies, hence 10 and not 20 before the logarithm: twice the amplitude is a
    // ratio of 4, or 6.02 dB.
    EXPECT_NEAR(PlottedGainAt(svg, tick), 10.0 * std::log10(out2 / in2), 0.25) << tick;
  }
}

#ifdef VD_REAL_PLUGIN
// Settings from the command line reach the plug-in after it is switched on, before its first
// block: it still starts settled at them, silence giving silence from the first sample, and the
// render is that of the same settings loaded as a preset.
TEST_F(RenderTest, CommandLineSettingsStartSettled) {
  // The first 24000 frames stay silent and the signal starts at frame 24000. Sound in the first
  // half can then come from nothing but the plug-in itself, for instance from parameters still
  // gliding to their new values.
  std::vector<double> signal(48000, 0.0);
  const std::vector<double> bass = TestSignal(24000, 48000.0, 0.5);
  std::copy(bass.begin(), bass.end(), signal.begin() + 24000);
  WriteAudio(P("in.wav"), signal, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  // Settings far from the defaults, so that a start at the defaults followed by a glide would be
  // audible in the silence and would differ from the preset render.
  const std::vector<std::string> settings = {"--drive",    "10", "--level",   "10",
                                             "--presence", "10", "--quality", "1"};
  std::vector<std::string> direct = {P("in.wav"), P("direct.wav"), "--plugin", VD_REAL_PLUGIN};
  std::vector<std::string> save = {"--save-state", P("s.fxp"), "--plugin", VD_REAL_PLUGIN};
  direct.insert(direct.end(), settings.begin(), settings.end());
  save.insert(save.end(), settings.begin(), settings.end());
  ASSERT_EQ(Run(direct).code, 0);
  // This run takes no audio; it turns the same options into a preset, which the next run loads.
  ASSERT_EQ(Run(save).code, 0);
  ASSERT_EQ(
      Run({P("in.wav"), P("preset.wav"), "--state", P("s.fxp"), "--plugin", VD_REAL_PLUGIN}).code,
      0);
  const Audio a = ReadAudio(P("direct.wav"));
  const Audio b = ReadAudio(P("preset.wav"));
  ASSERT_EQ(a.samples.size(), 2 * signal.size());
  // Equality over all samples covers the start as well, so the two ways of setting parameters may
  // not differ even in the first frames.
  EXPECT_EQ(a.samples, b.samples);
  // Samples are interleaved in pairs, so frame 24000 begins at value 48000.
  const auto middle = a.samples.begin() + 2 * 24000;
  // Compares by magnitude, so the largest element may be a negative sample; that is why fabs is
  // applied to the result again.
  auto absLess = [](double x, double y) { return std::fabs(x) < std::fabs(y); };
  const double silentPeak = std::fabs(*std::max_element(a.samples.begin(), middle, absLess));
  const double peak = std::fabs(*std::max_element(middle, a.samples.end(), absLess));
  // -100 dB is a peak of 0.00001. The 1e-300 keeps the logarithm finite when the first half is
  // exactly zero, which then reads as -6000 dB and passes.
  EXPECT_LE(20.0 * std::log10(silentPeak + 1e-300), -100.0);
  // A render that is silent throughout would satisfy the checks above, so the second half has to
  // carry sound.
  EXPECT_GT(peak, 0.1);
}
#endif

INSTANTIATE_TEST_SUITE_P(Plugins, RenderWithPlugin, ::testing::ValuesIn(Plugins()), PluginName);

// ---------------------------------------------------------------------------------------------
// State files.

// The "current" column of --list-params, by parameter name.
std::vector<std::string> CurrentValues(const std::string& listing) {
  // The last word of a row is its current value: "2 Drive 0 to 10 5.000 - 7.500" gives "7.500".
  // Rows come in parameter order, so the position in the result is the parameter's index. This
  // holds as long as the current value stays the last column and contains no space.
  std::vector<std::string> values;
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, last;
    while (words >> word) last = word;
    values.push_back(last);
  }
  return values;
}

// A suite of its own, so the state tests are instantiated separately below; the tests registered
// under the base class do not run again through it.
class StateTest : public RenderWithPlugin {};

TEST_P(StateTest, SavedStateRoundTripsEveryParameter) {
  // None of these values is its parameter's default in the listing, so a value that was dropped on
  // saving or loading comes back visibly different.
  const std::vector<std::string> set = {"--input", "1.234", "--level",   "7.25", "--drive",    "7",
                                        "--low",   "2",     "--high",    "8.5",  "--presence", "3",
                                        "--blend", "4.5",   "--quality", "1"};
  // The first seven parameters as the listing prints them, to three decimals. Index 7, Bypass, is
  // not set here and not compared; Quality, at index 8, is checked separately because it prints
  // without decimals.
  const std::vector<std::string> shown = {"1.234", "7.250", "7.000", "2.000",
                                          "8.500", "3.000", "4.500"};
  // The extension alone selects the form written and read back: a program, a bank or the bare
  // program block.
  for (const char* ext : {"fxp", "fxb", "bin"}) {
    const std::string file = P(std::string("s.") + ext);
    std::vector<std::string> args = set;
    args.insert(args.end(), {"--save-state", file, "--plugin", GetParam()});
    const Result saved = Run(args);
    ASSERT_EQ(saved.code, 0) << ext << saved.err;
    const Result listed = Run({"--list-params", "--state", file, "--plugin", GetParam()});
    ASSERT_EQ(listed.code, 0) << ext << listed.err;
    const std::vector<std::string> values = CurrentValues(listed.out);
    // The assertion protects the fixed indexes used after it.
    ASSERT_EQ(values.size(), 9u) << listed.out;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(values[i], shown[i]) << ext << " parameter " << i;
    EXPECT_EQ(values[8], "1") << ext;
  }
  // The program block keeps the plain values exactly, as typed.
  const Bytes block = ReadBytes(P("s.bin"));
  // 8 bytes of head and nine doubles of 8 bytes make 80.
  ASSERT_EQ(block.size(), 80u);
  const double typed[7] = {1.234, 7.25, 7.0, 2.0, 8.5, 3.0, 4.5};
  for (int i = 0; i < 7; ++i) {
    double v;
    // Parameter i starts at byte 8 + 8i, so Drive, at index 2, occupies bytes 24 to 31. The bytes
    // are copied out rather than read through a cast pointer, which would break the aliasing
    // rules.
    std::memcpy(&v, block.data() + 8 + 8 * i, 8);
    // Exact equality is right here: the block stores plain doubles, unlike the preset, whose
    // 32-bit fractions of the range could not return 1.234 exactly.
    EXPECT_EQ(v, typed[i]) << "parameter " << i;
  }
  ASSERT_EQ(
      Run({"--state", P("s.bin"), "--save-state", P("again.bin"), "--plugin", GetParam()}).code, 0);
  EXPECT_TRUE(ReadBytes(P("again.bin")) == block);
  // Options given with a state file override it.
  const Result over =
      Run({"--list-params", "--state", P("s.fxp"), "--drive", "1.5", "--plugin", GetParam()});
  // Drive comes from the option and Level, which was not given, still comes from the file; a
  // reader that applied the file last would show 7.000.
  EXPECT_EQ(CurrentValues(over.out).at(2), "1.500");
  EXPECT_EQ(CurrentValues(over.out).at(1), "7.250");
}

// The hand-built standard layout of one program in parameter-list form.
Bytes ProgramFixture(const char id[4], std::uint8_t versionHi, std::uint8_t versionLo,
                     const char* name) {
  // The size field leaves out the magic and itself. The program is 56 bytes of head and 36 of
  // values, 92 in all, and 92 - 8 = 84 = 0x54.
  Bytes b = {'C', 'c', 'n', 'K', 0x00, 0x00, 0x00, 0x54,   // 84 bytes follow
             'F', 'x', 'C', 'k', 0x00, 0x00, 0x00, 0x01};  // program as parameters, format 1
  b.insert(b.end(), id, id + 4);
  b.insert(b.end(),
           {0x00, 0x00, versionHi, versionLo, 0x00, 0x00, 0x00, 0x09});  // version, 9 parameters
  const std::size_t at = b.size();
  // The name field is 28 bytes, padded with zeros. The copy below has no limit of its own, so a
  // name has to be shorter than that.
  b.resize(at + 28, 0);
  std::memcpy(b.data() + at, name, std::strlen(name));
  // Values are big-endian 32-bit floats in parameter order, each the plain value as a fraction of
  // its range: Drive 7 of 10 is 0.7, stored as 3F 33 33 33.
  const Bytes values = {
      0x3F, 0x00, 0x00, 0x00,  // Input 1.0 of 0..2  -> 0.5
      0x3F, 0x00, 0x00, 0x00,  // Level 5           -> 0.5
      0x3F, 0x33, 0x33, 0x33,  // Drive 7           -> 0.7f
      0x3F, 0x00, 0x00, 0x00,  // Low 5
      0x3F, 0x00, 0x00, 0x00,  // High 5
      0x3F, 0x00, 0x00, 0x00,  // Presence 5
      0x3E, 0x4C, 0xCC, 0xCD,  // Blend 2           -> 0.2f
      0x00, 0x00, 0x00, 0x00,  // Bypass off
      0x3F, 0x80, 0x00, 0x00,  // Quality 1         -> 1.0
  };
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

TEST_P(StateTest, WrittenFxpIsTheStandardLayout) {
  // The path of the library decides which identity to expect, as both plug-ins run through the
  // same test.
  const bool real = GetParam().find("varno-durnel") != std::string::npos;
  const Bytes want =
      real ? ProgramFixture("Vdrn", 0x27, 0x10, "www.varnoaudio.com")  // version 10000
           : ProgramFixture("Dumy", 0x00, 0x01, "Dummy program");
  // Just three options are given. The other six values in the file are the defaults, so this test
  // also fails if a default such as Level 5 or Input 1 changes.
  const Result r = Run({"--drive", "7", "--blend", "2", "--quality", "1", "--save-state",
                        P("p.fxp"), "--plugin", GetParam()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadBytes(P("p.fxp")) == want);

  // The same program in a bank: head, format 2, one program, current 0, 124 reserved bytes.
  ASSERT_EQ(Run({"--state", P("p.fxp"), "--save-state", P("b.fxb"), "--plugin", GetParam()}).code,
            0);
  const Bytes bank = ReadBytes(P("b.fxb"));
  // The bank's own head is 156 bytes: 28 up to the program count, 4 for the current program and
  // 124 reserved.
  ASSERT_EQ(bank.size(), 156u + want.size());
  // With the 92-byte program the bank is 248 bytes long, and less the first 8 that is 240, or
  // 0xF0.
  const Bytes head = {'C', 'c', 'n', 'K', 0x00, 0x00, 0x00, 0xF0,
                      'F', 'x', 'B', 'k', 0x00, 0x00, 0x00, 0x02};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bank.begin()));
  EXPECT_TRUE(std::equal(want.begin() + 16, want.begin() + 24, bank.begin() + 16));  // ID, version
  // The count is a big-endian number at bytes 24 to 27, so a single program shows in the last of
  // them.
  EXPECT_EQ(bank[27], 1);                                                            // programs
  EXPECT_TRUE(
      std::all_of(bank.begin() + 28, bank.begin() + 156, [](std::uint8_t c) { return c == 0; }));
  // The program is embedded whole, with its own magic and size, exactly as it stands in the preset
  // file.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), bank.begin() + 156));
}

TEST_P(StateTest, OpaqueChunkPresetGoesThroughSetChunk) {
  // Save a program block, wrap it as an 'FPCh' program and as an 'FBCh'-free bank is not needed:
  // the chunk form of one program carries the plug-in's own block.
  ASSERT_EQ(
      Run({"--level", "3.5", "--low", "9", "--save-state", P("p.bin"), "--plugin", GetParam()})
          .code,
      0);
  const Bytes block = ReadBytes(P("p.bin"));
  const bool real = GetParam().find("varno-durnel") != std::string::npos;
  // The chunk form shares the 56-byte head with the parameter form and differs in its kind and in
  // what follows: a length and then that many opaque bytes.
  Bytes fxp = FxpHead("FPCh", real ? "Vdrn" : "Dumy", 9);
  fxp.insert(fxp.end(), {0x00, 0x00, 0x00, 0x50});  // 80-byte chunk
  fxp.insert(fxp.end(), block.begin(), block.end());
  const auto rest = static_cast<std::uint32_t>(fxp.size() - 8);
  // 56 + 4 + 80 is 140 bytes, less 8 is 132, which fits in the lowest byte of the size field; the
  // three bytes above it keep the zeros of FxpHead. A chunk that took the size past 255 would need
  // those as well.
  fxp[7] = static_cast<std::uint8_t>(rest);
  WriteBytes(P("chunk.fxp"), fxp);
  const Result r = Run({"--list-params", "--state", P("chunk.fxp"), "--plugin", GetParam()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> values = CurrentValues(r.out);
  // Level and Low were saved away from their defaults, so these values can have come from nowhere
  // but the chunk.
  EXPECT_EQ(values.at(1), "3.500");
  EXPECT_EQ(values.at(3), "9.000");
  // A chunk cut short is refused.
  fxp.resize(fxp.size() - 4);
  WriteBytes(P("cut.fxp"), fxp);
  const Result cut = Run({"--list-params", "--state", P("cut.fxp"), "--plugin", GetParam()});
  EXPECT_NE(cut.code, 0);
  EXPECT_NE(cut.err.find("cut.fxp' is truncated"), std::string::npos) << cut.err;
}

INSTANTIATE_TEST_SUITE_P(Plugins, StateTest, ::testing::ValuesIn(Plugins()), PluginName);

// ---------------------------------------------------------------------------------------------
// The host's calls, seen from the test effect.

TEST_F(RenderTest, CallsComeInTheHostOrder) {
  // 1000 frames in blocks of 400 give the calls 400, 400 and 200: the last block is short and not
  // padded.
  MonoInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1000);
  const Bytes state = ProgramFixture("Dumy", 0, 1, "Saved");
  WriteBytes(P("s.fxp"), state);
  const std::string log = P("calls.log");
  // Options in a scrambled order reach the plug-in in index order, with the text as typed.
  const Result r =
      Run({P("in.wav"), P("out.wav"), "--blend", "2.50", "--input", "0.5", "--quality", "1",
           "--drive", "7", "--block", "400", "--state", P("s.fxp"), "--plugin", VD_DUMMY_PLUGIN},
          "VD_DUMMY_LOG=" + ShellQuote(log));
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> calls;
  std::istringstream lines(Slurp(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  // The state is applied first, as numbers from 0 to 1 for all nine parameters and then its name;
  // the typed options follow as text and so win over it. Blend arrives as "2.50", with its
  // trailing zero, which shows that the text is passed on and not reformatted from a number.
  // Parameters without an option get no text call.
  const std::vector<std::string> want = {"entry",
                                         "open",
                                         "rate 48000",
                                         "block 400",
                                         "mains 1",
                                         "set 0 0.5",
                                         "set 1 0.5",
                                         "set 2 0.699999988",
                                         "set 3 0.5",
                                         "set 4 0.5",
                                         "set 5 0.5",
                                         "set 6 0.200000003",
                                         "set 7 0",
                                         "set 8 1",
                                         "program name Saved",
                                         "text 0 0.5",
                                         "text 2 7",
                                         "text 6 2.50",
                                         "text 8 1",
                                         "process 400",
                                         "process 400",
                                         "process 200",
                                         "mains 0",
                                         "close"};
  // A first instance takes the same settings before any file is opened, and processes nothing.
  std::vector<std::string> check;
  // Dropping the three process lines from the 24 calls leaves 21 for the checking instance.
  std::copy_if(want.begin(), want.end(), std::back_inserter(check),
               [](const std::string& c) { return c.rfind("process", 0) != 0; });
  // The rendering instance's calls are appended in full, 45 lines together. Comparing the joined
  // list also proves that the first instance is closed before the second is created.
  check.insert(check.end(), want.begin(), want.end());
  EXPECT_EQ(calls, check);
}

TEST_F(RenderTest, ListParamsShowsRangeDefaultUnitAndCurrent) {
  const Result r = Run({"--list-params", "--drive", "7.5", "--plugin", VD_DUMMY_PLUGIN});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, line;
  std::getline(lines, header);
  EXPECT_NE(header.find("range"), std::string::npos);
  std::vector<std::vector<std::string>> rows;
  // Rows are split at blanks, so "0 to 10" becomes three words and a row has eight: index, name,
  // three for the range, default, unit and current value.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    rows.push_back(row);
  }
  // Stops the test before rows 2, 0 and 8 are indexed.
  ASSERT_EQ(rows.size(), 9u);
  // A unit that only repeats the name shows as "-".
  EXPECT_EQ(rows[2],
            (std::vector<std::string>{"2", "Drive", "0", "to", "10", "5.000", "-", "7.500"}));
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"0", "Input", "0", "to", "2", "1.000", "-", "1.000"}));
  // A parameter with two values shows "or" between them instead of "to", and its values carry no
  // decimals.
  EXPECT_EQ(rows[8], (std::vector<std::string>{"8", "Quality", "0", "or", "1", "0", "-", "0"}));
}

TEST_F(RenderTest, ResponsePlotIsAnSvgWithTheSettingsInItsTitle) {
  const Result r =
      Run({"--response", P("r.svg"), "--level", "10", "--low", "0", "--plugin", VD_DUMMY_PLUGIN});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string svg = Slurp(P("r.svg"));
  // The document must begin with the svg element itself, with nothing in front of it.
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find(">Dummy effect: small-signal frequency response<"), std::string::npos);
  // The subtitle lists parameters that were not given on the command line too, such as Input and
  // Drive, at their current values.
  EXPECT_NE(svg.find(">Input 1.000  Level 10.000  Drive 5.000  Low 0.000  High 5.000"),
            std::string::npos);
  // The test effect at Level 10 and Low 0 is a flat gain of 2: +6.0 dB over the whole axis, so
  // every point of the curve lies on one height, that of the 6 dB grid line.
  const std::size_t at = svg.find("<polyline");
  ASSERT_NE(at, std::string::npos);
  // Skips the 8 characters of the attribute's opening, up to and including its quote. The search
  // starts at the polyline, so a points attribute of an earlier element is not picked up.
  const std::string points = svg.substr(svg.find("points=\"", at) + 8);
  std::istringstream in(points.substr(0, points.find('"')));
  // Holds the distinct heights as text, so a curve counts as flat when its points are written with
  // identical digits after the comma.
  std::set<std::string> heights;
  int count = 0;
  for (std::string pair; in >> pair; ++count) heights.insert(pair.substr(pair.find(',') + 1));
  // A curve of a few points could be flat by chance of drawing; the count shows that the axis is
  // densely covered.
  EXPECT_GT(count, 400);
  ASSERT_EQ(heights.size(), 1u);
  // Flatness says nothing about the level, so the height is also checked against 20 log10(2), or
  // 6.02 dB.
  EXPECT_NEAR(PlottedGainAt(svg, "1k"), 20.0 * std::log10(2.0), 0.01);
}

#ifdef VD_REAL_PLUGIN
TEST_F(RenderTest, FindsTheBuiltPluginWithoutBeingTold) {
  // No --plugin is passed, so the program has to locate the library by itself; a parameter name in
  // the listing shows that it was found and loaded.
  const Result r = Run({"--list-params"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Presence"), std::string::npos) << r.out;
}
#endif

}  // namespace
