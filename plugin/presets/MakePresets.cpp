// Writes the factory presets (FactoryPresets.h) in each format's own form, at build time:
//
//   make-presets --lv2 BUNDLE MANIFEST_IN URI... --vst3 DIR --fxp DIR --turtle IN OUT
//
// --lv2: BUNDLE/factory-presets.ttl with one pset:Preset per entry for each plug-in URI given
//   (the mono plug-in and the dual-mono one: the same ports, so the same values; each preset's
//   URI is the plug-in's own URI with the preset's fragment, and applies to that plug-in only),
//   all nine ports by the parameters' symbols, as the Turtle description names them; and
//   BUNDLE/manifest.ttl: the configured MANIFEST_IN followed by the presets' manifest entries.
// --vst3: DIR/<name>.vstpreset, the component state the plug-in's getState writes (its 80-byte
//   program block) in a 'Comp' chunk, and an 'Info' chunk with the name.
// --fxp: DIR/<name>.fxp, a VST 2.4 program as a parameter list ('FxCk'), which every VST 2.4
//   host loads through setParameter.
//
// --turtle: OUT is the configured LV2 Turtle file IN with the parameter table's facts in place of
//   its markers: %%VD_CONTROL_PORTS%% becomes the nine control ports, %%VD_DEFAULT_VALUES%% the
//   nine defaults as a preset's port values.
//
// The values come out of a plug-in instance that took them, so each file holds what the
// plug-in itself reports. A preset whose values the formats cannot carry alike (see
// FactoryPresets.h) or whose name is no file name stops the build.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ClassId.h"
#include "FactoryPresets.h"
#include "Identity.h"
#include "ParamTable.h"
#include "Ports.h"
#include "Varno_Durnel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFxpNameSize = 28;  // with the terminating zero

void PutBigEndian(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutLittleEndian(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutText(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A value as Turtle writes it: the shortest text that reads back as the same double.
std::string Number(double v) {
  // In the fewest decimals that are exact ("10.0", "0.25"), else in the shortest exponent form.
  for (int decimals = 1; decimals <= 17; ++decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    if (std::strtod(text, nullptr) == v && std::strlen(text) <= 24) return text;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) {
      std::string s = text;
      return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
    }
  }
  throw std::logic_error("no text for a value");
}

// "Pick Growl" -> "pick-growl", the fragment of the preset's URI.
std::string Slug(const std::string& name) {
  std::string slug;
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if (alnum) {
      slug += c;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  return slug;
}

// A preset's port values as Turtle lists them after lv2:port, by the parameters' symbols.
std::string PresetPorts(const double* values) {
  std::ostringstream t;
  for (const ParamEntry& entry : kParamTable) {
    t << (entry.index ? " , [\n" : " [\n") << "\t\tlv2:symbol \"" << entry.symbol
      << "\" ;\n\t\tpset:value " << Number(values[entry.index]) << "\n\t]";
  }
  return t.str();
}

// The nine control ports of the Turtle description, from port kFirstParam on: the range and
// default (whole numbers for a stepped parameter), and what a host should know of each, from
// the table.
std::string ControlPorts() {
  std::ostringstream t;
  for (const ParamEntry& entry : kParamTable) {
    const bool stepped = entry.kind != ParamKind::kContinuous;
    const auto value = [stepped](double v) {
      return stepped ? std::to_string(static_cast<int>(v)) : Number(v);
    };
    t << (entry.index ? " , [\n" : "[\n") << "\t\ta lv2:ControlPort ,\n\t\t\tlv2:InputPort ;\n"
      << "\t\tlv2:index " << lv2ports::kFirstParam + entry.index << " ;\n\t\tlv2:symbol \""
      << entry.symbol << "\" ;\n\t\tlv2:name \"" << entry.name << "\" ;\n";
    if (entry.comment) t << "\t\trdfs:comment \"" << entry.comment << "\" ;\n";
    t << "\t\tlv2:default " << value(entry.defaultValue) << " ;\n\t\tlv2:minimum "
      << value(entry.min) << " ;\n\t\tlv2:maximum " << value(entry.max);
    const bool enumerated = entry.positions[0].text != nullptr;
    std::vector<const char*> properties;
    if (entry.kind == ParamKind::kTwoState) properties.push_back("lv2:toggled");
    if (entry.kind == ParamKind::kInteger) properties.push_back("lv2:integer");
    if (enumerated) properties.push_back("lv2:enumeration");
    if (entry.restarts)
      properties.insert(properties.end(), {"pprops:expensive", "pprops:causesArtifacts"});
    if (!entry.automatable) properties.push_back("pprops:notAutomatic");
    for (std::size_t k = 0; k < properties.size(); ++k) {
      t << (k ? " ,\n\t\t\t" : " ;\n\t\tlv2:portProperty ") << properties[k];
    }
    for (std::size_t k = 0; enumerated && k < std::size(entry.positions); ++k) {
      const ParamText& position = entry.positions[k];
      if (!position.text) continue;
      t << (k ? " , [\n" : " ;\n\t\tlv2:scalePoint [\n") << "\t\t\trdfs:label \"" << position.text
        << "\" ;\n\t\t\trdf:value " << position.value << "\n\t\t]";
    }
    t << "\n\t]";
  }
  return t.str();
}

// IN with every marker replaced; a marker missing from IN stops the build.
void WriteTurtle(const std::string& in, const std::string& out) {
  double defaults[kNumParams];
  for (const ParamEntry& entry : kParamTable) defaults[entry.index] = entry.defaultValue;
  std::string text = ReadFile(in);
  bool any = false;
  for (const auto& [marker, fill] :
       {std::pair<std::string, std::string>{"%%VD_CONTROL_PORTS%%", ControlPorts()},
        {"%%VD_DEFAULT_VALUES%%", PresetPorts(defaults)}}) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      text.replace(at, marker.size(), fill);
      at += fill.size();
      any = true;
    }
  }
  if (!any) throw std::runtime_error(in + " has no marker to fill");
  WriteFile(out, Bytes(text.begin(), text.end()));
}

// An instance holding the preset's values (its name a file name on every platform, with nothing
// the Turtle and XML texts would have to escape), checked to be the same in every format: the value
// is a float (an LV2 port), its normalised value is a float (an .fxp field), and that float
// brings back the value exactly.
class PresetPlug {
 public:
  explicit PresetPlug(const FactoryPreset& preset) : mPlug(nullptr), mName(preset.name) {
    if (mName.empty() || mName.size() >= kFxpNameSize ||
        mName.find_first_of("\\/:*?\"<>|&") != std::string::npos) {
      throw std::runtime_error("preset name '" + mName + "' is no portable file name of at most " +
                               std::to_string(kFxpNameSize - 1) + " characters");
    }
    for (int i = 0; i < kNumParams; ++i) {
      IParam* param = mPlug.GetParam(i);
      const double v = preset.values[static_cast<std::size_t>(i)];
      param->Set(v);
      const float normalised = static_cast<float>(param->GetNormalized());
      const double back = param->PlainAt(normalised);
      if (param->Value() != v || static_cast<double>(static_cast<float>(v)) != v || back != v) {
        throw std::runtime_error("preset '" + mName + "': " + param->GetName() + " " + Number(v) +
                                 " is not the same value in every preset format");
      }
      mNormalised.push_back(normalised);
    }
  }

  const std::string& Name() const { return mName; }
  // The nine values the instance took, in index order.
  std::vector<double> Values() {
    std::vector<double> values;
    for (int i = 0; i < kNumParams; ++i) values.push_back(mPlug.GetParam(i)->Value());
    return values;
  }

  Bytes ProgramBlock() {
    const std::uint8_t* data = nullptr;
    const int size = mPlug.GetStateBlock(false, &data);
    if (size <= 0) throw std::runtime_error("no program block for '" + mName + "'");
    return Bytes(data, data + size);
  }

  Bytes Fxp() const {
    Bytes body;
    PutBigEndian(body, static_cast<std::uint32_t>(vst::FourCC('F', 'x', 'C', 'k')));
    PutBigEndian(body, 1);  // format version
    PutBigEndian(body, static_cast<std::uint32_t>(identity::kUniqueID));
    PutBigEndian(body, static_cast<std::uint32_t>(identity::kVendorVersion));
    PutBigEndian(body, static_cast<std::uint32_t>(mNormalised.size()));
    std::string name = mName;
    name.resize(kFxpNameSize, '\0');
    PutText(body, name);
    for (float v : mNormalised) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      PutBigEndian(body, bits);
    }
    Bytes file;
    PutBigEndian(file, static_cast<std::uint32_t>(vst::FourCC('C', 'c', 'n', 'K')));
    PutBigEndian(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }

  // Header, the chunks back to back, then the chunk list.
  Bytes VstPreset() {
    const Bytes comp = ProgramBlock();
    const std::string info =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n"
        "\t<Attr id=\"MediaType\" value=\"VstPreset\" type=\"string\" flags=\"writeProtected\"/>\n"
        "\t<Attr id=\"Name\" value=\"" +
        mName + "\" type=\"string\"/>\n</MetaInfo>\n";
    constexpr std::uint64_t kHeaderBytes = 48;
    Bytes file;
    PutText(file, "VST3");
    PutLittleEndian(file, 1, 4);
    static_assert(sizeof kVarnoClassId.bytes == 16);
    for (unsigned char b : kVarnoClassId.bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      PutText(file, hex);
    }
    const std::uint64_t listAt = kHeaderBytes + comp.size() + info.size();
    PutLittleEndian(file, listAt, 8);
    file.insert(file.end(), comp.begin(), comp.end());
    PutText(file, info);
    PutText(file, "List");
    PutLittleEndian(file, 2, 4);
    PutText(file, "Comp");
    PutLittleEndian(file, kHeaderBytes, 8);
    PutLittleEndian(file, comp.size(), 8);
    PutText(file, "Info");
    PutLittleEndian(file, kHeaderBytes + comp.size(), 8);
    PutLittleEndian(file, info.size(), 8);
    return file;
  }

 private:
  Varno_Durnel mPlug;
  std::string mName;
  std::vector<float> mNormalised;
};

void WriteLv2(std::vector<PresetPlug*>& plugs, const std::string& bundle,
              const std::string& manifestIn, const std::vector<std::string>& uris) {
  if (uris.empty()) throw std::runtime_error("--lv2 names no plug-in URI");
  std::ostringstream manifest, presets;
  manifest << ReadFile(manifestIn);
  presets << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const std::string& uri : uris) {
    for (PresetPlug* p : plugs) {
      const std::string subject = "<" + uri + "#preset-" + Slug(p->Name()) + ">";
      const std::string head =
          "\n" + subject + "\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n";
      manifest << head << "\trdfs:seeAlso <factory-presets.ttl> .\n";
      presets << head << "\trdfs:label \"" << p->Name() << "\" ;\n\tlv2:port"
              << PresetPorts(p->Values().data()) << " .\n";
    }
  }
  const std::string m = manifest.str(), s = presets.str();
  WriteFile(bundle + "/manifest.ttl", Bytes(m.begin(), m.end()));
  WriteFile(bundle + "/factory-presets.ttl", Bytes(s.begin(), s.end()));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::unique_ptr<PresetPlug>> owned;
    std::vector<PresetPlug*> plugs;
    for (const FactoryPreset& preset : kFactoryPresets) {
      owned.push_back(std::make_unique<PresetPlug>(preset));
      plugs.push_back(owned.back().get());
    }
    for (int a = 1; a < argc; ++a) {
      const std::string opt = argv[a];
      if (opt == "--lv2" && a + 3 < argc) {
        const std::string bundle = argv[a + 1], manifestIn = argv[a + 2];
        std::vector<std::string> uris;
        for (a += 3; a < argc && std::strncmp(argv[a], "--", 2) != 0; ++a) uris.push_back(argv[a]);
        --a;
        WriteLv2(plugs, bundle, manifestIn, uris);
      } else if (opt == "--turtle" && a + 2 < argc) {
        WriteTurtle(argv[a + 1], argv[a + 2]);
        a += 2;
      } else if ((opt == "--vst3" || opt == "--fxp") && a + 1 < argc) {
        const std::string dir = argv[++a];
        for (PresetPlug* p : plugs) {
          if (opt == "--vst3") {
            WriteFile(dir + "/" + p->Name() + ".vstpreset", p->VstPreset());
          } else {
            WriteFile(dir + "/" + p->Name() + ".fxp", p->Fxp());
          }
        }
      } else {
        throw std::runtime_error(
            "usage: make-presets [--lv2 BUNDLE MANIFEST_IN URI...] [--vst3 DIR] "
            "[--fxp DIR] [--turtle IN OUT]");
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-presets: %s\n", e.what());
    return 1;
  }
  return 0;
}
