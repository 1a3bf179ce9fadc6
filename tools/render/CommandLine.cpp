/*
 * Binds each command-line option to a field of a CommandLine, and CLI11 fills those fields when
 * the app parses. Most numbers stay text: ValueIn and WholeIn make validators that judge a text
 * and answer either an empty string or a complaint, which the failure message then prints. The
 * options for the knobs come from the KnobOptions() table, the others are written out one by one.
 * Checks here look at a single option's value, so a clash between two options passes the parse.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdio>

#include "Knobs.h"
#include "NumberText.h"
#include "VstHost.h"

namespace render {

namespace {

// A value in the parameter's own units, read as the plug-in's text entry reads it; the text
// itself is what reaches the plug-in.
CLI::Validator ValueIn(double lo, double hi, bool whole) {
  // The bounds are captured by value because the validator is stored in the option and runs during
  // the parse, long after this call has returned; WholeIn does the same.
  return CLI::Validator(
      [lo, hi, whole](std::string& text) { return ValueTextProblem(text, lo, hi, whole); }, "");
}

// A whole number from lo to hi, for counts and sizes.
CLI::Validator WholeIn(long lo, long hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        double v = 0.0;
        // ReadDecimal must come first, since v means something only once a number was read. Both
        // bounds are allowed: with 1 to 65536, the values 1 and 65536 pass, while 0, 65537 and 2.5
        // are refused. The range test also keeps the cast to long below within bounds.
        if (numtext::ReadDecimal(text.c_str(), &v) != numtext::Reading::kNumber ||
            v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
          return "value " + Quoted(text) + " is not a whole number from " + std::to_string(lo) +
                 " to " + std::to_string(hi);
        }
        text = std::to_string(static_cast<long>(v));
        // An empty answer is CLI11's sign that the value passed; a non-empty one becomes the error
        // text.
        return std::string();
      },
      "");
}

}  // namespace

// Call it once per app: CLI11 throws when an option name is added a second time, which also holds
// for a knob flag that equals a name declared below.
void DeclareOptions(CLI::App& app, CommandLine& line) {
  // This is the whole text for a failed parse, so it brings its own line end. A request for help
  // does not come through here.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("varno-render: ") + e.what() + "\n";
  });
  // Free text that nothing ties to the declarations below, so a renamed option or a changed mode
  // has to be changed here too.
  app.footer(
      "Usage:\n"
      "  varno-render IN OUT [settings]                       render one file\n"
      "  varno-render -o DIR IN1 IN2 ... [settings]           re-amp many files into DIR\n"
      "  varno-render - - [settings] < in.wav > out.wav       standard input and output\n"
      "  varno-render --list-params | --response FILE.svg | --transfer FILE.svg | --save-state "
      "FILE\n"
      "\n"
      "Outputs of 16 bits or fewer get TPDF dither (the same bytes for the same command);\n"
      "tags and the broadcast-wave chunk (time reference) of the input are copied to the output.\n"
      "\n"
      "Exit status: 0 success, 1 failure (a file, the plug-in, a render), 2 usage error.");

  // Without a leading dash the name makes this a positional argument. It is not marked required,
  // because modes such as --list-params run without files.
  app.add_option("files", line.files,
                 "IN OUT, or the inputs of a batch with --out-dir; - is standard input or output")
      ->type_name("FILE");

  // Both vectors get their full size before the loop: each option keeps a reference to its element
  // of knobTexts, and growing the vector later would leave those references dangling. Index k
  // means the same knob in KnobOptions() and in both vectors.
  line.knobTexts.assign(KnobOptions().size(), std::string());
  line.knobFlags.assign(KnobOptions().size(), nullptr);
  for (std::size_t k = 0; k < KnobOptions().size(); ++k) {
    const KnobOption& knob = KnobOptions()[k];
    if (!knob.flag) continue;
    char help[96];
    // A help text beyond 95 characters is cut off, not overrun. %g drops trailing zeros, so a
    // default of 5.0 shows as 5.
    std::snprintf(help, sizeof help, "%s%s, %s (default %g)", knob.param,
                  knob.whole ? " switch" : "", RangeText(knob.min, knob.max, knob.whole).c_str(),
                  knob.def);
    // The chained calls each return the option, so the pointer kept here is the finished one. The
    // app owns it, and it is valid only as long as the app.
    line.knobFlags[k] = app.add_option(knob.flag, line.knobTexts[k], help)
                            ->check(ValueIn(knob.min, knob.max, knob.whole))
                            ->type_name("V")
                            ->group("Settings");
  }
  app.add_option("--param", line.paramTexts,
                 "set any parameter of the plug-in through its own text entry, by index or name "
                 "(repeatable)")
      ->type_name("INDEX=TEXT|NAME=TEXT")
      ->group("Settings");
  app.add_option("--state", line.settings.stateFile, "load a preset first: .fxp, .fxb or .bin")
      ->type_name("FILE")
      ->group("Settings");
  app.add_option("--save-state", line.saveState,
                 "write the resulting settings: .fxp, .fxb or .bin (raw 80-byte program block)")
      ->type_name("FILE")
      ->group("Settings");
  app.add_option("--plugin", line.pluginPath,
                 "the VST 2.4 plug-in (.so) to use instead of varno-durnel.so")
      ->type_name("PATH");

  // The 512 itself is the initial value of blockText. CLI11 checks only values that were given, so
  // a new default must fit the range by itself and be repeated in the help text.
  app.add_option("--block", line.blockText, "block size in samples, 1 to 65536 (default 512)")
      ->type_name("N")
      ->check(WholeIn(1, 65536))
      ->group("Audio");
  // The text starts empty, which keeps "not given" apart from an explicit 0. Counting from 0, 1023
  // is the 1024th channel.
  app.add_option("--channel", line.channelText,
                 "input channel fed to the plug-in, from 0 (default 0)")
      ->type_name("N")
      ->check(WholeIn(0, 1023))
      ->group("Audio");
  app.add_flag("--each-channel", line.settings.eachChannel,
               "every input channel through its own instance; the output has as many channels")
      ->group("Audio");
  app.add_flag("--mono", line.settings.mono, "write one channel instead of two")->group("Audio");
  // The names must match exactly, in lower case. Without the option the field keeps what Settings
  // gave it.
  app.add_option("--format", line.settings.format,
                 "output sample format: pcm16, pcm24, float or double (default: the input's)")
      ->type_name("F")
      ->check(CLI::IsMember({"pcm16", "pcm24", "float", "double"}))
      ->group("Audio");
  // No check stands on this one: any text given lands in the settings as it is.
  app.add_option("-t,--type", line.settings.type,
                 "output container for standard output or a name without extension: wav, aiff, "
                 "flac, ogg, au, "
                 "caf, w64, rf64 (default for -: wav)")
      ->type_name("TYPE")
      ->group("Audio");
  app.add_flag("--no-dither", line.noDither, "no TPDF dither on 16-bit and 8-bit outputs")
      ->group("Audio");
  app.add_option("-o,--out-dir", line.outDir,
                 "batch: render every input into DIR (made if missing) under its own name")
      ->type_name("DIR")
      ->group("Audio");
  app.add_option("-j,--jobs", line.jobsText,
                 "batch and transfer plot: worker threads (default: the machine's cores)")
      ->type_name("N")
      ->check(WholeIn(1, 1024))
      ->group("Audio");
  app.add_flag("-y,--force", line.force, "replace outputs that exist (otherwise they are refused)")
      ->group("Audio");

  app.add_option("--response", line.responseFile,
                 "measure the small-signal frequency response and draw it as an SVG")
      ->type_name("FILE.svg")
      ->group("Plots");
  app.add_option(
         "--transfer", line.transferFile,
         "draw output level and distortion of a sine over input levels -60 to +6 dBFS, and the "
         "harmonics 2 to 9 at --level-dbfs, as an SVG")
      ->type_name("FILE.svg")
      ->group("Plots");
  app.add_option("--rate", line.rateText,
                 "sample rate of the plots (default: the inputs', else 48000)")
      ->type_name("HZ")
      ->check(WholeIn(8000, 768000))
      ->group("Plots");
  // Kept as one raw text; the split at the colon is not made during the parse.
  app.add_option("--range-db", line.rangeText,
                 "fixed gain axis of the response plot (default -48:24)")
      ->type_name("LOW:HIGH")
      ->group("Plots");
  // Unlike --rate, this takes fractions, so a low E of 41.2 is accepted.
  app.add_option("--freq", line.freqText,
                 "frequency of the transfer plot's sine, 10 to 2000 (default 55)")
      ->type_name("HZ")
      ->check(ValueIn(10, 2000, false))
      ->group("Plots");
  // The bounds equal the span of input levels that the --transfer plot covers.
  app.add_option("--level-dbfs", line.levelText,
                 "input level of the transfer plot's harmonics, -60 to 6 (default -6)")
      ->type_name("DB")
      ->check(ValueIn(-60, 6, false))
      ->group("Plots");

  app.add_flag("--list-params", line.listParams,
               "list index, name, range, default, unit and current value of every parameter");
  app.add_flag("-q,--quiet", line.quiet,
               "no progress bar and no summary; errors and warnings still show");
  // An ordinary flag, not CLI11's own version flag, which would end the parse at once; the
  // remaining arguments are still read and checked.
  app.add_flag("-V,--version", line.showVersion,
               "the renderer's version, and the plug-in's name and version");
}

}  // namespace render
