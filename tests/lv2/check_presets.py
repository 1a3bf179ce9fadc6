#!/usr/bin/env python3
"""The factory presets, as a user of each format meets them.

  check_presets.py LV2_PATH FXP_DIR VARNO_RENDER PLUGIN_SO BASSCLIP WORK_DIR

For the mono plug-in and the dual-mono one alike:
- lv2ls lists the plug-in and lv2info lists every factory preset (and "Default");
- the installed bundle's presets for it are exactly the .fxp files, by name, with the same
  values for both plug-ins;
- each preset's port values, read from the bundle's Turtle, rendered by lv2apply, and the .fxp
  rendered by varno-render --state, give the same samples, bit for bit, on the demo's DI clip
  (the dual-mono plug-in gets the clip on both inputs, as lv2apply feeds a mono file);
- each preset's RMS level on the clip is within 1 dB of the clip's own (bypass).
"""
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lv2"))
from wavtool import read_wav  # noqa: E402

URI = "http://www.varnoaudio.com/plugins/varno-durnel"
URIS = (URI, URI + "-stereo")
PSET = "http://lv2plug.in/ns/ext/presets#"
LV2 = "http://lv2plug.in/ns/lv2core#"
RDFS_LABEL = "<http://www.w3.org/2000/01/rdf-schema#label>"
TOLERANCE_DB = 1.0


def fail(message):
    sys.exit("check_presets: " + message)


def run(args, env=None):
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{args[0]} failed ({done.returncode}):\n{done.stderr}")
    return done.stdout


def factory_presets(bundle):
    """Plug-in URI -> label -> {symbol: value text} of the presets in factory-presets.ttl."""
    ttl = os.path.join(bundle, "factory-presets.ttl")
    triples = [re.match(r'(\S+) (\S+) (.+) \.$', line)
               for line in run(["sordi", ttl, "file://" + ttl]).splitlines()]
    labels, plugins, ports, symbols, values = {}, {}, {}, {}, {}
    for s, p, o in (t.groups() for t in triples if t):
        if p == RDFS_LABEL:
            labels[s] = o.strip('"')
        elif p == f"<{LV2}appliesTo>":
            plugins[s] = o.strip("<>")
        elif p == f"<{LV2}port>":
            ports.setdefault(s, []).append(o)
        elif p == f"<{LV2}symbol>":
            symbols[s] = o.strip('"')
        elif p == f"<{PSET}value>":
            values[s] = re.match(r'"?([^"^]+)', o).group(1)
    presets = {}
    for s in labels:
        presets.setdefault(plugins[s], {})[labels[s]] = {symbols[b]: values[b] for b in ports[s]}
    return presets


def levels(path):
    _, channels = read_wav(path)
    x = channels[0]
    return channels, 10 * math.log10(sum(v * v for v in x) / len(x))


def main():
    lv2_path, fxp_dir, render, plugin, bassclip, work = sys.argv[1:7]
    env = dict(os.environ, LV2_PATH=lv2_path)
    plugins = run(["lv2ls"], env).split()
    presets = factory_presets(os.path.join(lv2_path, "varno-durnel.lv2"))
    fxps = sorted(f[:-4] for f in os.listdir(fxp_dir) if f.endswith(".fxp"))
    for uri in URIS:
        if uri not in plugins:
            fail("lv2ls does not list " + uri)
        own = presets.get(uri, {})
        if len(own) != 8 or sorted(own) != fxps:
            fail(f"the bundle's presets for {uri} {sorted(own)} are not the .fxp files {fxps}")
        if own != presets[URI]:
            fail(f"the presets for {uri} hold other values than those for {URI}")
        info = run(["lv2info", uri], env)
        listed = re.search(r"Presets:\s*\n((?:\t +\S.*\n)+)", info).group(1).split("\n")
        listed = {line.strip() for line in listed} - {""}
        if listed != set(own) | {"Default"}:
            fail(f"lv2info lists {sorted(listed)} for {uri}")

    os.makedirs(work, exist_ok=True)
    clip = os.path.join(work, "di-bass.wav")
    run([bassclip, clip])
    # A float copy, so that both hosts read exactly the same samples and write floats.
    clip_float = os.path.join(work, "di-bass-float.wav")
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "..", "scripts",
                                                 "lv2", "wavtool.py"), "raw", clip,
                    os.path.join(work, "di.raw"), clip_float, "60"], check=True,
                   capture_output=True)
    _, dry_db = levels(clip_float)

    for name in fxps:
        ours = os.path.join(work, name + "-fxp.wav")
        run([render, "--plugin", plugin, "--quiet", "--force", "--format", "float", "--state",
             os.path.join(fxp_dir, name + ".fxp"), clip_float, ours])
        a, db = levels(ours)
        for uri in URIS:
            theirs = os.path.join(work, f"{name}-{uri.rsplit('/', 1)[1]}.wav")
            controls = [arg for sym, value in presets[uri][name].items()
                        for arg in ("-c", sym, value)]
            run(["lv2apply", "-i", clip_float, "-o", theirs] + controls + [uri], env)
            b, _ = levels(theirs)
            if len(a) != len(b) or any(x != y for x, y in zip(a, b)):
                fail(f"{name}: the .fxp through varno-render and the LV2 preset of {uri} through "
                     "lv2apply differ")
        print(f"{name:20s} RMS {db - dry_db:+.2f} dB against bypass, .fxp and both LV2 plug-ins "
              "bit-equal")
        if abs(db - dry_db) > TOLERANCE_DB:
            fail(f"{name}: {db - dry_db:+.2f} dB against bypass, more than {TOLERANCE_DB} dB")


if __name__ == "__main__":
    main()
