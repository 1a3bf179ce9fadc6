#!/usr/bin/env python3
"""Checks that the source folders depend on each other one way only.

Every quoted #include of every source and header is resolved to the file it names (the
including file's own folder first, then the one file of that name elsewhere in the tree) and
becomes an edge between two areas. An edge may only go down the layers below; an edge up or
sideways (between two areas of one layer, such as two format adapters) fails, and so does an
include written through the source root ("abi/vst2/VstAbi.h": each target names its own include
folders). Given the build's compile_commands.json, a compile
command with the source root itself as an include folder fails too. Folders named fixture are
test trees and are not read.

  check_layers.py --root SOURCE_ROOT [--compile-commands FILE]

Prints the include graph as a list of folder edges (each with its two layers) and one line per
fault; exits 1 on any fault.
"""
import argparse
import json
import os
import re
import shlex
import sys

# Area -> layer; an area may include from areas of a lower layer only. The format adapters
# (framework/<format>) and the editor layer (gui) share a layer, so an adapter never includes
# another adapter or the editor layer, and the core (framework/core) includes neither.
LAYERS = {
    "dsp": 0, "abi/vst2": 0, "abi/vst3": 0, "abi/clap": 0, "shared": 0,
    "framework/core": 1, "vsthost": 1,
    "framework/vst2": 2, "framework/vst3": 2, "framework/lv2": 2, "framework/clap": 2, "gui": 2,
    "resources/img": 3, "editor": 3,
    "plugin": 4,
    "tools": 5,
    "bench": 6, "tests": 6,
}
# Edges between areas of one layer that are known and due to go (none today).
KNOWN_SIDEWAYS: set[tuple[str, str]] = set()
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def area_of(rel):
    for area in sorted(LAYERS, key=len, reverse=True):
        if rel == area or rel.startswith(area + "/"):
            return area
    return None


def sources(root):
    for area in LAYERS:
        top = os.path.join(root, area)
        for folder, dirs, files in os.walk(top):
            # (The checker's own test tree, tests/layers/fixture, breaks the rules on purpose.)
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "fixture")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(folder, name), root)
                    if area_of(rel) == area:
                        yield rel


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--compile-commands")
    args = parser.parse_args()
    root = os.path.realpath(args.root)

    files = list(sources(root))
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)

    faults = []
    edges = {}
    count = 0
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        area = area_of(rel)
        for name in INCLUDE.findall(text):
            count += 1
            first = name.split("/")[0]
            if name.startswith("../") or (
                    "/" in name and os.path.isdir(os.path.join(root, first))):
                faults.append(f"{rel}: includes \"{name}\" through the source root")
                continue
            local = os.path.normpath(os.path.join(os.path.dirname(rel), name))
            if local in by_name.get(os.path.basename(name), []):
                target = local
            else:
                found = by_name.get(os.path.basename(name), [])
                if not found:
                    continue  # a system or generated header
                same = [t for t in found if area_of(t) == area]
                if len(same) == 1 or len(found) == 1:
                    target = (same or found)[0]
                else:
                    faults.append(f"{rel}: \"{name}\" names several files: {', '.join(found)}")
                    continue
            to = area_of(target)
            if to == area:
                continue
            edges.setdefault(area, set()).add(to)
            if LAYERS[to] >= LAYERS[area] and (area, to) not in KNOWN_SIDEWAYS:
                kind = "sideways" if LAYERS[to] == LAYERS[area] else "back"
                faults.append(f"{rel}: {kind} edge {area} -> {to} (\"{name}\" is {target})")

    if args.compile_commands:
        with open(args.compile_commands, encoding="utf-8") as f:
            commands = json.load(f)
        for entry in commands:
            words = entry.get("arguments") or shlex.split(entry.get("command", ""))
            for i, word in enumerate(words):
                folder = None
                if word in ("-I", "-isystem", "-iquote") and i + 1 < len(words):
                    folder = words[i + 1]
                elif word.startswith("-I"):
                    folder = word[2:]
                elif word.startswith("-isystem") and len(word) > len("-isystem"):
                    folder = word[len("-isystem"):]
                if folder and os.path.realpath(folder) == root:
                    faults.append(f"{os.path.relpath(entry['file'], root)}: compiled with the "
                                  "source root as an include folder")
                    break

    # The include graph, one folder edge a line, from the top layer down.
    order = sorted(LAYERS, key=lambda a: (-LAYERS[a], a))
    for area in order:
        for to in sorted(edges.get(area, ()), key=lambda a: (-LAYERS[a], a)):
            known = "  (known, due to go)" if (area, to) in KNOWN_SIDEWAYS else ""
            print(f"  {area} ({LAYERS[area]}) -> {to} ({LAYERS[to]}){known}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in {count} includes of {len(files)} files")
        return 1
    print(f"{count} includes of {len(files)} files: every edge goes down, none through the "
          "source root")
    return 0


if __name__ == "__main__":
    sys.exit(main())
