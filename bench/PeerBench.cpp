// Speed of the plug-in beside the distortion pedals a bass player would compare it with: ours in
// process through its VST float path, at Quality 0 and 1, on a bass line and on silence, and LV2
// plug-ins through lilv (the guitarix models, and our own bundle when one is given), every one
// on the same 60 s bass line at 44.1 kHz in blocks of 256, in interleaved rounds. Prints one
// table of medians: the real-time factor (seconds of audio per CPU second of this thread) and
// ours / the fastest peer. Run it through bench/peers.sh, which pins it to one core.
//
//   vd_peer_bench [--rounds N] [--seconds S] [--bundle DIR] [--peer NAME=URI]...
//                 [--aliasing FILE.svg]
//
// Without --peer the peers are the guitarix MXR Distortion+, RAT and DS-1 models. With
// --aliasing it then measures the aliasing of ours (Quality 0 and 1, Drive 5 and 10) and of the
// peers (their DRIVE control at its maximum) on sines at prime frequencies (Aliasing.h), prints
// the table and writes the plot.
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Aliasing.h"
#include "BassLine.h"
#include "CpuName.h"
#include "HalfBandFilter.h"
#include "Oversampler.h"
#include "Parameters.h"
#include "IPlugVST.h"
#include "Varno_Durnel.h"
#include "VstInstance.h"

namespace {

// Sets both the rate the plug-ins run at and the length of the signal: the default 60 s makes 60 ·
// 44100 = 2,646,000 frames.
constexpr double kRate = 44100.0;
// Only whole blocks are run. At 60 s that is 10,335 blocks, and the last 240 frames are left out
// for every contestant alike.
constexpr int kBlock = 256;
constexpr const char* kOurUri = "http://www.varnoaudio.com/plugins/varno-durnel";

// CPU time of the calling thread, so time spent waiting for the core does not count, nor does work
// done on other threads. Only the difference of two calls has a meaning.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One contestant: set up before the clock starts, then the whole signal in blocks.
struct Contestant {
  std::string name;
  // Keeps the entry out of the search for the fastest peer and gives its table row a ratio.
  bool ours = false;
  bool silence = false;
  // A result of zero or below means failure and ends the program.
  std::function<double(const std::vector<float>&)> run;  // CPU seconds
  std::vector<double> times;
};

// Ours through the VST float path, opened the way a host opens it; Drive (0 to 10) as given
// when it is not negative. The left output goes to output when one is given.
double RunOurs(int quality, const std::vector<float>& signal, double drive = -1.0,
               std::vector<float>* output = nullptr) {
  IPlugVST adapter(nullptr, std::make_unique<Varno_Durnel>());
  IPlugBase* plug = &adapter.Plug();
  vsthost::Instance host(adapter.GetAEffect());
  vst::AEffect* e = host.Effect();
  host.Configure(kRate, kBlock);
  e->setParameter(e, kQuality, static_cast<float>(quality));
  if (drive >= 0.0)
    e->setParameter(e, kDrive, static_cast<float>(plug->GetParam(kDrive)->ToNormalized(drive)));
  host.Resume();
  std::vector<float> in(signal), out0(signal.size()), out1(signal.size());
  const double start = ThreadSeconds();
  for (size_t pos = 0; pos + kBlock <= in.size(); pos += kBlock) {
    float* inputs[2] = {in.data() + pos, in.data() + pos};
    float* outputs[2] = {out0.data() + pos, out1.data() + pos};
    host.Process(inputs, outputs, kBlock);
  }
  const double seconds = ThreadSeconds() - start;
  host.Suspend();
  if (out0[in.size() / 2] != out0[in.size() / 2]) std::fprintf(stderr, "peer-bench: NaN\n");
  if (output) *output = out0;
  return seconds;
}

// The URID map an LV2 plug-in may require.
struct UridMap {
  std::vector<std::string> uris;
  // The map holds a pointer to this object, and the feature a pointer to the map, so a UridMap
  // must stay where it was built; a copy would still point at the first one.
  LV2_URID_Map map{this, &Map};
  LV2_Feature feature{LV2_URID__map, &map};

  // An id is the position in uris plus one, because LV2 reserves 0 for "no id": the first URI gets
  // 1, the second 2. A known URI gets its earlier id again, so entries must not be removed or
  // reordered.
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto* self = static_cast<UridMap*>(handle);
    for (size_t i = 0; i < self->uris.size(); ++i)
      if (self->uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    self->uris.emplace_back(uri);
    return static_cast<LV2_URID>(self->uris.size());
  }
};

struct Lv2Host {
  LilvWorld* world = lilv_world_new();
  UridMap urid;

  ~Lv2Host() { lilv_world_free(world); }

  // Null when the URI is unknown, so bundles must be loaded first. The result belongs to the world
  // and is valid only while the world lives; the node is just the search key.
  const LilvPlugin* Find(const std::string& uri) {
    LilvNode* node = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return p;
  }

  // One run of an LV2 plug-in with its control ports at their defaults, except those named in
  // controls; audio inputs all get the signal, and the first audio output goes to output when
  // one is given. Negative when it cannot run.
  double Run(const LilvPlugin* plugin, const std::vector<float>& signal,
             const std::vector<std::pair<std::string, float>>& controls,
             std::vector<float>* output = nullptr) {
    const LV2_Feature* features[] = {&urid.feature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);
    if (!instance) return -1.0;
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    std::vector<float> values(ports, 0.0f);
    std::vector<std::vector<float>> buffers;
    std::vector<std::pair<uint32_t, bool>> audioPorts;  // index, is input
    for (uint32_t i = 0; i < ports; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      if (lilv_port_is_a(plugin, port, control)) {
        values[i] = defaults[i] == defaults[i] ? defaults[i] : minimum[i];
        const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        for (const auto& [name, value] : controls)
          if (name == symbol) values[i] = value;
        lilv_instance_connect_port(instance, i, &values[i]);
      } else if (lilv_port_is_a(plugin, port, audio)) {
        audioPorts.emplace_back(i, lilv_port_is_a(plugin, port, input));
      } else {
        lilv_instance_connect_port(instance, i, nullptr);  // optional ports left unconnected
      }
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
    std::vector<float> in(signal);
    buffers.assign(audioPorts.size(), std::vector<float>(kBlock));
    if (output) output->assign(signal.size(), 0.0f);
    size_t firstOutput = audioPorts.size();
    for (size_t k = audioPorts.size(); k-- > 0;)
      if (!audioPorts[k].second) firstOutput = k;
    lilv_instance_activate(instance);
    const double start = ThreadSeconds();
    for (size_t pos = 0; pos + kBlock <= in.size(); pos += kBlock) {
      for (size_t k = 0; k < audioPorts.size(); ++k) {
        float* data = audioPorts[k].second ? in.data() + pos : buffers[k].data();
        lilv_instance_connect_port(instance, audioPorts[k].first, data);
      }
      lilv_instance_run(instance, kBlock);
      if (output && firstOutput < buffers.size())
        std::copy(buffers[firstOutput].begin(), buffers[firstOutput].end(), output->begin() + pos);
    }
    const double seconds = ThreadSeconds() - start;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return seconds;
  }
};

// The widest model path the plug-in's routines take on this processor.
const char* ModelPathRun() {
  switch (Oversampler::FastestModelPath()) {
    case Oversampler::ModelPath::Sse2:
      break;
    case Oversampler::ModelPath::Avx2:
      return "AVX2";
    case Oversampler::ModelPath::Avx512:
      return "AVX-512";
  }
  return "SSE2";
}

// The paths the plug-in's routines take on this processor.
std::string PathsRun() {
  const char* halfBand = HalfBandFilter::Fastest() == HalfBandFilter::Path::Avx2 ? "AVX2" : "SSE2";
  return std::string("model run ") + ModelPathRun() + ", half-band filters " + halfBand;
}

// The processor class the README's table is kept by: the maker and line from the vendor and the
// model name (AMD's family 26 is Zen 5), and the widest model path that ran; then what
// /proc/cpuinfo says.
std::string ProcessorClass() {
  const std::string vendor = CpuField("vendor_id", "unknown vendor");
  const std::string name = CpuField("model name", "unknown processor");
  const std::string family = CpuField("cpu family", "?");
  std::string line = name;
  if (vendor == "GenuineIntel") {
    line = name.find("Xeon") != std::string::npos ? "Intel Xeon" : "Intel processor";
  } else if (vendor == "AuthenticAMD") {
    line = name.find("EPYC") != std::string::npos ? "AMD EPYC" : "AMD processor";
    if (family == "26") line += " Zen 5";
  }
  return "class: " + line + " with " + ModelPathRun() + " (" + vendor + ", family " + family +
         ", " + name + ")";
}

// Takes a copy, so sorting leaves the caller's round order alone. The list must not be empty.
// Times 3, 1, 2 give 2; times 1, 2, 3, 4 give 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The aliasing table of ours and the peers, printed, and its plot written to path.
int MeasureAliasing(Lv2Host& host,
                    const std::vector<std::pair<std::string, const LilvPlugin*>>& peers,
                    const std::string& path) {
  using Runner = std::function<void(const std::vector<float>&, std::vector<float>&)>;
  std::vector<std::pair<std::string, Runner>> runs;
  for (int quality : {0, 1})
    for (int drive : {5, 10})
      runs.emplace_back(
          "VARNO DURNEL, Quality " + std::to_string(quality) + ", Drive " + std::to_string(drive),
          [quality, drive](const std::vector<float>& in, std::vector<float>& out) {
            RunOurs(quality, in, drive, &out);
          });
  for (const auto& [name, plugin] : peers)
    runs.emplace_back(name + ", drive 1", [&host, plugin = plugin](const std::vector<float>& in,
                                                                   std::vector<float>& out) {
      host.Run(plugin, in, {{"DRIVE", 1.0f}}, &out);
    });
  std::vector<aliasing::Row> rows;
  for (const auto& [name, run] : runs) {
    aliasing::Row row;
    row.name = name;
    for (size_t l = 0; l < std::size(aliasing::kLevels); ++l)
      for (size_t i = 0; i < std::size(aliasing::kFrequencies); ++i) {
        const double f = aliasing::kFrequencies[i];
        std::vector<float> out;
        run(aliasing::Sine(f, aliasing::kLevels[l]), out);
        row.figures[l][i] = aliasing::Measure(out, f);
      }
    rows.push_back(row);
  }
  std::printf("\n%s", aliasing::Table(rows).c_str());
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "vd_peer_bench: cannot write %s\n", path.c_str());
    return 1;
  }
  const std::string svg = aliasing::Plot(rows);
  const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "vd_peer_bench: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("aliasing plot: %s\n", path.c_str());
  return 0;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "vd_peer_bench: %s\n"
               "usage: vd_peer_bench [--rounds N] [--seconds S] [--bundle DIR] "
               "[--peer NAME=URI]... [--aliasing FILE.svg]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int seconds = 60;
  std::string bundle;
  std::string aliasingPlot;
  std::vector<std::pair<std::string, std::string>> peers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--rounds") {
      rounds = std::atoi(value.c_str());
      if (rounds < 1 || rounds > 1000) return Usage(("bad round count: " + value).c_str());
    } else if (arg == "--seconds") {
      seconds = std::atoi(value.c_str());
      if (seconds < 1 || seconds > 3600) return Usage(("bad length in seconds: " + value).c_str());
    } else if (arg == "--bundle") {
      bundle = value;
    } else if (arg == "--aliasing") {
      aliasingPlot = value;
    } else if (arg == "--peer") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0)
        return Usage(("bad peer, want NAME=URI: " + value).c_str());
      peers.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (peers.empty()) {
    const std::string gx = "http://guitarix.sourceforge.net/plugins/";
    peers = {{"guitarix MXR Distortion+", gx + "gx_mxrdist_#_mxrdist_"},
             {"guitarix RAT", gx + "gx_aclipper_#_aclipper_"},
             {"guitarix DS-1", gx + "gx_bossds1_#_bossds1_"}};
  }

  const int frames = seconds * static_cast<int>(kRate);
  const std::vector<double> bass = BassLine(frames, kRate);
  const std::vector<float> signal(bass.begin(), bass.end());
  const std::vector<float> silence(signal.size(), 0.0f);

  Lv2Host host;
  lilv_world_load_all(host.world);
  if (!bundle.empty()) {
    std::string path = bundle;
    if (path.back() != '/') path += '/';
    LilvNode* node = lilv_new_file_uri(host.world, nullptr, path.c_str());
    lilv_world_load_bundle(host.world, node);
    lilv_node_free(node);
  }

  std::vector<Contestant> all;
  for (int quality : {0, 1}) {
    for (bool quiet : {false, true}) {
      Contestant c;
      c.name = "VARNO DURNEL, Quality " + std::to_string(quality) + (quiet ? ", silence" : "");
      c.ours = true;
      c.silence = quiet;
      c.run = [quality](const std::vector<float>& s) { return RunOurs(quality, s); };
      all.push_back(std::move(c));
    }
  }
  if (!bundle.empty()) {
    const LilvPlugin* ours = host.Find(kOurUri);
    if (!ours) {
      std::fprintf(stderr, "vd_peer_bench: no plug-in %s in bundle %s\n", kOurUri, bundle.c_str());
      return 1;
    }
    for (int quality : {0, 1}) {
      Contestant c;
      c.name = "VARNO DURNEL LV2, Quality " + std::to_string(quality);
      c.ours = true;
      c.run = [&host, ours, quality](const std::vector<float>& s) {
        return host.Run(ours, s, {{"quality", static_cast<float>(quality)}});
      };
      all.push_back(std::move(c));
    }
  }
  std::vector<std::pair<std::string, const LilvPlugin*>> peerPlugins;
  for (const auto& [name, uri] : peers) {
    const LilvPlugin* plugin = host.Find(uri);
    if (!plugin) {
      std::fprintf(stderr, "vd_peer_bench: LV2 plug-in not installed: %s (%s)\n", name.c_str(),
                   uri.c_str());
      return 1;
    }
    peerPlugins.emplace_back(name, plugin);
    Contestant c;
    c.name = name;
    c.run = [&host, plugin](const std::vector<float>& s) { return host.Run(plugin, s, {}); };
    all.push_back(std::move(c));
  }

  for (int r = 0; r < rounds; ++r) {
    for (Contestant& c : all) {
      const double t = c.run(c.silence ? silence : signal);
      if (t <= 0.0) {
        std::fprintf(stderr, "vd_peer_bench: %s could not run\n", c.name.c_str());
        return 1;
      }
      c.times.push_back(t);
    }
  }

  double fastestPeer = 0.0;
  for (const Contestant& c : all)
    if (!c.ours) fastestPeer = std::max(fastestPeer, seconds / Median(c.times));
  std::printf("%s; %s\n", ProcessorClass().c_str(), PathsRun().c_str());
  std::printf("%d s bass line at %.0f Hz, blocks of %d, median of %d interleaved rounds\n", seconds,
              kRate, kBlock, rounds);
  std::printf("| %-34s | %10s | %20s |\n", "plug-in", "real time", "ours / fastest peer");
  std::printf("|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(12, '-').c_str(),
              std::string(22, '-').c_str());
  for (const Contestant& c : all) {
    const double factor = seconds / Median(c.times);
    char ratio[32] = "";
    if (c.ours) std::snprintf(ratio, sizeof ratio, "%.2f", factor / fastestPeer);
    std::printf("| %-34s | %9.0fx | %20s |\n", c.name.c_str(), factor, ratio);
  }
  for (size_t i = 0; i + 1 < 4; i += 2)
    std::printf("Quality %zu: silence costs %.3f of signal\n", i / 2,
                Median(all[i + 1].times) / Median(all[i].times));
  return aliasingPlot.empty() ? 0 : MeasureAliasing(host, peerPlugins, aliasingPlot);
}
