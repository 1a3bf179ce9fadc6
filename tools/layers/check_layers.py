#!/usr/bin/env python3
"""Checks that the source folders depend on each other one way only.

Includes. Every quoted #include of every source and header is resolved to the file it names
(the including file's own folder first, then the one file of that name elsewhere in the tree)
and becomes an edge between two areas. An edge may only go down the layers below; an edge up or
sideways (between two areas of one layer, such as two format adapters) fails, and so does an
include written through the source root ("abi/vst2/VstAbi.h": each target names its own include
folders). Given the build's compile_commands.json, a compile command with the source root
itself as an include folder fails too.

Links. Every CMakeLists.txt of the areas is read as text: a target belongs to the area whose
CMakeLists.txt defines it (add_library, add_executable, add_custom_target; a target defined by a
call of a function of the tree belongs to the caller's folder), and each target_link_libraries
and add_dependencies of one target of the tree on another is an edge between their areas, held
to the same one-way rule as an include. The reading is static: every branch of every if() is
read, a foreach() over written-out items is read once per item, a function's parameters take
the arguments of each call, and a variable stands for every value a set() or list(APPEND) of
the tree gives it. Targets the tree does not define (the cmake/ folder's vd_flags and
vd_version, imported ones such as GTest::gtest, system libraries) are outside the layers; a
linked name the reading cannot work out (a variable no set() of the tree gives a value, other
than CMake's own CMAKE_*) fails.

Modules. A plug-in module is a MODULE or SHARED library defined under plugin/; its format is
the folder that defines it (MODULE_FORMATS: plugin/ itself and plugin/win/ hold the VST 2.4
modules of Linux and Windows, plugin/<format>/ the others). A format adapter is a target of a
framework/<format> area. A module may link, directly or through the libraries it links, no
adapter of another format; a module in a folder the table does not name may link none.

System headers. Every angle-bracket include is a standard C or C++ header or matches a row of
SYSTEM_HEADERS, and a header of a row appears only in the places that row names (a folder with
its subfolders, or one file); a new place, or a header no row knows, fails.

Folders named fixture are test trees and are not read.

  check_layers.py --root SOURCE_ROOT [--compile-commands FILE]

Prints the include graph and then the link graph, each as a list of folder edges (each with its
two layers), and one line per fault; exits 1 on any fault.
"""
import argparse
import collections
import itertools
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
# The format adapters: framework/<format>, over the core.
ADAPTER_PREFIX = "framework/"
ADAPTER_EXCEPT = {"framework/core"}
# The folder a plug-in module is defined in -> its format (the adapter area framework/<format>).
MODULE_FORMATS = {
    "plugin": "vst2",
    "plugin/win": "vst2",
    "plugin/vst3": "vst3",
    "plugin/clap": "clap",
    "plugin/lv2": "lv2",
}
# The system and library headers, by what they belong to: a pattern of the name between the
# angle brackets, and the places (a folder ending in /, or a file) that may include them.
SYSTEM_HEADERS = (
    ("the X11 client library", r"X11/.+",
     ("gui/IGraphicsLinux.cpp", "bench/realtime/RtWindow.cpp", "tests/support/",
      "tests/editor/x11/", "tests/vst3/x11/", "tests/lv2/UiTest.cpp")),
    ("the Windows API", r"win[a-z0-9_]*\.h",
     ("gui/IGraphicsWin.cpp", "plugin/win/", "vsthost/VstModule.cpp", "tests/windows/",
      "tests/clap/ClapHost.cpp", "tests/clap/WinClapTest.cpp", "tests/vst3/WinVst3Test.cpp")),
    ("LV2", r"lv2/.+",
     ("framework/lv2/", "plugin/lv2/", "tests/lv2/", "bench/PeerBench.cpp",
      "bench/realtime/RtLv2.cpp")),
    ("lilv, the LV2 host library", r"lilv/.+",
     ("tests/lv2/", "bench/PeerBench.cpp", "bench/realtime/RtLv2.cpp")),
    ("JACK", r"jack/.+", ()),
    ("POSIX", r"(unistd|poll|fcntl|pthread|sched)\.h|sys/.+",
     ("gui/IGraphicsLinux.cpp", "tools/render/", "bench/realtime/", "tests/render/",
      "tests/clap/x11/", "tests/vst3/x11/")),
    ("the dynamic loader", r"dlfcn\.h",
     ("vsthost/VstModule.cpp", "tests/clap/ClapHost.cpp", "tests/lv2/UiTest.cpp")),
    ("libpng", r"png\.h", ("gui/IBitmap.cpp",)),
    ("libsndfile", r"sndfile\.h", ("tools/render/", "tools/bassclip/", "tests/render/")),
    ("CLI11", r"CLI/.+", ("tools/render/", "tools/bassclip/")),
    ("GoogleTest", r"(gtest|gmock)/.+", ("tests/",)),
    ("Google Benchmark", r"benchmark/.+", ("bench/",)),
    ("the x86 vector intrinsics", r"[a-z0-9]*intrin\.h", ("dsp/",)),
)
STANDARD_HEADERS = frozenset("""
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
    cwctype deque exception execution expected filesystem format forward_list fstream functional
    future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
    map mdspan memory memory_resource mutex new numbers numeric optional ostream print queue
    random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
    spanstream sstream stack stacktrace stdexcept stdfloat stop_token streambuf string
    string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
    math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h
    stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h
""".split())
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)


def area_of(rel):
    for area in sorted(LAYERS, key=len, reverse=True):
        if rel == area or rel.startswith(area + "/"):
            return area
    return None


def adapter_format(area):
    if area and area.startswith(ADAPTER_PREFIX) and area not in ADAPTER_EXCEPT:
        return area[len(ADAPTER_PREFIX):]
    return None


def tree_files(root, wanted):
    for area in LAYERS:
        top = os.path.join(root, area)
        for folder, dirs, files in os.walk(top):
            # (The checker's own test tree, tests/layers/fixture, breaks the rules on purpose.)
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "fixture")
            for name in sorted(files):
                if wanted(name):
                    rel = os.path.relpath(os.path.join(folder, name), root)
                    if area_of(rel) == area:
                        yield rel


def add_edge(edges, area, to):
    """Records the edge area -> to; "back" or "sideways" when it does not go down."""
    edges.setdefault(area, set()).add(to)
    if LAYERS[to] < LAYERS[area] or (area, to) in KNOWN_SIDEWAYS:
        return None
    return "sideways" if LAYERS[to] == LAYERS[area] else "back"


# --- The CMake files, read as text ---

VARIABLE = re.compile(r"\$\{([A-Za-z0-9_.+-]*)\}")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}
LIBRARY_KINDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "IMPORTED", "ALIAS",
                 "UNKNOWN"}
LINK_WRAPPER = re.compile(r"^\$<(?:LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE):(.+)>$")
BLOCKS = {"function": "endfunction", "macro": "endmacro", "foreach": "endforeach"}


def cmake_commands(text):
    """The commands of a CMake file: (name in lower case, arguments, line)."""
    out = []
    i, n, line = 0, len(text), 1

    def skip_comment(i, line):
        bracket = re.compile(r"#\[(=*)\[").match(text, i)
        if bracket:
            end = text.find("]" + bracket.group(1) + "]", bracket.end())
            end = n if end < 0 else end + len(bracket.group(1)) + 2
        else:
            end = text.find("\n", i)
            end = n if end < 0 else end
        return end, line + text.count("\n", i, end)

    while i < n:
        c = text[i]
        if c == "#":
            i, line = skip_comment(i, line)
        elif c.isalpha() or c == "_":
            m = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\s*\(").match(text, i)
            if not m:
                i += 1
                continue
            name = m.group(0).rstrip("( \t\r\n").lower()
            start_line = line + text.count("\n", i, m.end())
            line = start_line
            i = m.end()
            args, depth, word = [], 1, None
            while i < n and depth:
                c = text[i]
                if c in " \t\r\n" or c in "()" or c == "#" and word is None:
                    if word is not None:
                        args.append(word)
                        word = None
                    if c == "\n":
                        line += 1
                    elif c == "(":
                        depth += 1
                    elif c == ")":
                        depth -= 1
                    elif c == "#":
                        i, line = skip_comment(i, line)
                        continue
                    i += 1
                elif c == '"':
                    end = i + 1
                    while end < n and text[end] != '"':
                        end += 2 if text[end] == "\\" else 1
                    line += text.count("\n", i, end)
                    word = (word or "") + text[i + 1:end]
                    i = end + 1
                elif c == "[" and word is None and re.compile(r"\[=*\[").match(text, i):
                    open_ = re.compile(r"\[(=*)\[").match(text, i)
                    end = text.find("]" + open_.group(1) + "]", open_.end())
                    end = n if end < 0 else end
                    line += text.count("\n", i, end)
                    args.append(text[open_.end():end])
                    i = end + len(open_.group(1)) + 2
                else:
                    if c == "\\" and i + 1 < n:
                        word = (word or "") + text[i:i + 2]
                        i += 2
                        continue
                    word = (word or "") + c
                    i += 1
            if word is not None:
                args.append(word)
            out.append((name, args, start_line))
        else:
            if c == "\n":
                line += 1
            i += 1
    return out


def substitute(word, values, depth=0):
    """Every value the word can take with the variables of values put in; the variables values
    does not know are left as they are."""
    if depth > 8:
        return [word]
    for m in VARIABLE.finditer(word):
        if m.group(1) in values:
            results = []
            for value in values[m.group(1)]:
                results += substitute(word[:m.start()] + value + word[m.end():], values, depth + 1)
            return results
    return [word]


class CMakeTree:
    """The targets of the tree's CMake files, where each is defined and what each links."""

    def __init__(self):
        self.functions = {}
        self.variables = collections.defaultdict(set)
        self.targets = {}  # name -> (folder, kind, file, line)
        self.links = []  # (target, item, what, file, line); what is "links" or "waits for"

    def collect_functions(self, commands):
        i = 0
        while i < len(commands):
            name, args, _ = commands[i]
            end = self.block_end(commands, i)
            if name in ("function", "macro") and args:
                self.functions[args[0].lower()] = (args[1:], commands[i + 1:end])
            i = end + 1 if end > i else i + 1

    @staticmethod
    def block_end(commands, i):
        name = commands[i][0]
        if name not in BLOCKS:
            return i
        depth = 0
        for j in range(i, len(commands)):
            if commands[j][0] == name:
                depth += 1
            elif commands[j][0] == BLOCKS[name]:
                depth -= 1
                if depth == 0:
                    return j
        return len(commands) - 1

    def run(self, commands, env, rel, call_line):
        """Reads commands of rel; in a function's body, call_line is the line of its call."""
        folder = os.path.dirname(rel)
        i = 0
        while i < len(commands):
            name, args, line = commands[i]
            line = call_line or line
            end = self.block_end(commands, i)
            words = [w for a in args for w in substitute(a, env)]
            if name == "foreach" and args:
                for item in self.foreach_items(args, env):
                    self.run(commands[i + 1:end], {**env, args[0]: [item]}, rel, call_line)
            elif name in self.functions:
                params, fbody = self.functions[name]
                bound = {p: substitute(a, env) for p, a in zip(params, args)}
                self.run(fbody, {**env, **bound}, rel, line)
            elif name in ("add_library", "add_executable", "add_custom_target") and args:
                kind = {"add_executable": "EXECUTABLE", "add_custom_target": "CUSTOM"}.get(name)
                if kind is None:
                    kind = args[1] if len(args) > 1 and args[1] in LIBRARY_KINDS else "STATIC"
                if "IMPORTED" not in args:
                    for target in substitute(args[0], env):
                        self.targets.setdefault(target, (folder, kind, rel, line))
            elif name in ("target_link_libraries", "add_dependencies") and args:
                what = "links" if name == "target_link_libraries" else "waits for"
                for target in substitute(args[0], env):
                    for item in args[1:]:
                        for value in substitute(item, env):
                            self.links.append((target, value, what, rel, line))
            elif name == "set" and words:
                values = list(itertools.takewhile(
                    lambda w: w not in ("CACHE", "PARENT_SCOPE"), words[1:]))
                self.assign(words[0], values)
            elif name == "list" and len(words) > 2 and words[0] == "APPEND":
                self.assign(words[1], words[2:])
            i = end + 1 if end > i else i + 1

    def assign(self, name, values):
        # A value that names the variable itself (set(x ${x} more)) adds nothing to the union.
        self.variables[name].update(v for v in values if "${" + name + "}" not in v)

    @staticmethod
    def foreach_items(args, env):
        if len(args) > 1 and args[1] == "RANGE":
            return []  # numbers: nothing the checker reads is named by them
        items = args[1:]
        if items[:1] == ["IN"]:
            items, lists, mode = [], [], None
            for a in args[2:]:
                if a in ("ITEMS", "LISTS", "ZIP_LISTS"):
                    mode = a
                elif mode == "ITEMS":
                    items.append(a)
                elif mode == "LISTS":
                    lists.append(a)
            for name in lists:
                items += env.get(name, ["${" + name + "}"])
        return [v for item in items for v in substitute(item, env)]

    def resolve(self, word):
        """The values of a word with the tree's variables put in."""
        return substitute(word, self.variables)


def unread_variables(word):
    return [v for v in VARIABLE.findall(word) if not v.startswith("CMAKE_")]


def read_links(root, faults):
    """The link edges between areas, the direct links of each target and the targets."""
    tree = CMakeTree()
    files = list(tree_files(root, lambda name: name == "CMakeLists.txt"))
    # Functions may be called from a file read before the one that defines them.
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            tree.collect_functions(cmake_commands(f.read()))
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            tree.run(cmake_commands(f.read()), {}, rel, None)

    edges, linked, count = {}, collections.defaultdict(list), 0
    for target_word, item_word, what, rel, line in tree.links:
        where = f"{rel}:{line}"
        for target in tree.resolve(target_word):
            if unread_variables(target):
                faults.append(f"{where}: cannot tell which target {target} is")
                continue
            if target not in tree.targets:
                continue  # a target of cmake/ or outside the tree
            area = area_of(tree.targets[target][0])
            for item in tree.resolve(item_word):
                wrapped = LINK_WRAPPER.match(item)
                item = wrapped.group(1) if wrapped else item
                if (item in LINK_KEYWORDS or item.startswith("-") or "$<" in item
                        or "::" in item or "/" in item):
                    continue
                if unread_variables(item):
                    faults.append(f"{where}: cannot tell which target {target} {what} "
                                  f"({item})")
                    continue
                if item not in tree.targets:
                    continue  # a system library or a target outside the layers
                count += 1
                if what == "links":
                    linked[target].append(item)
                to = area_of(tree.targets[item][0])
                kind = to != area and add_edge(edges, area, to)
                if kind:
                    faults.append(f"{where}: {kind} link {area} -> {to} ({target} {what} {item})")
    return tree, edges, linked, count, len(files)


def check_modules(tree, linked, faults):
    """No plug-in module reaches another format's adapter through what it links."""
    for module, (folder, kind, rel, line) in sorted(tree.targets.items()):
        if kind not in ("MODULE", "SHARED") or area_of(folder) != "plugin":
            continue
        own = MODULE_FORMATS.get(folder)
        # The shortest chain of links to each target the module reaches.
        chain = {module: [module]}
        queue = collections.deque([module])
        while queue:
            current = queue.popleft()
            for item in linked.get(current, ()):
                if item not in chain:
                    chain[item] = chain[current] + [item]
                    queue.append(item)
        for reached in sorted(chain):
            area = area_of(tree.targets[reached][0])
            other = adapter_format(area)
            if other and other != own:
                name = f"the {own} module" if own else "a module of no format"
                faults.append(f"{rel}:{line}: {module}, {name}, links the {other} adapter: "
                              f"{' -> '.join(chain[reached])} ({area})")


def allowed(rel, places):
    return any(rel.startswith(p) if p.endswith("/") else rel == p for p in places)


def check_system_header(rel, name, faults):
    if name in STANDARD_HEADERS:
        return
    for what, pattern, places in SYSTEM_HEADERS:
        if re.fullmatch(pattern, name):
            if not allowed(rel, places):
                which = f"only {', '.join(places)} may" if places else "no file may yet"
                faults.append(f"{rel}: includes <{name}> ({what}), which {which} include")
            return
    faults.append(f"{rel}: includes <{name}>, neither a standard header nor one of the "
                  "system headers the check knows (SYSTEM_HEADERS)")


def print_graph(title, edges):
    print(f"{title}:")
    order = sorted(LAYERS, key=lambda a: (-LAYERS[a], a))
    for area in order:
        for to in sorted(edges.get(area, ()), key=lambda a: (-LAYERS[a], a)):
            known = "  (known, due to go)" if (area, to) in KNOWN_SIDEWAYS else ""
            print(f"  {area} ({LAYERS[area]}) -> {to} ({LAYERS[to]}){known}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--compile-commands")
    args = parser.parse_args()
    root = os.path.realpath(args.root)

    files = list(tree_files(root, lambda name: name.endswith(SOURCE_SUFFIXES)))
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
        for name in ANGLE_INCLUDE.findall(text):
            check_system_header(rel, name, faults)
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
            kind = to != area and add_edge(edges, area, to)
            if kind:
                faults.append(f"{rel}: {kind} edge {area} -> {to} (\"{name}\" is {target})")

    tree, link_edges, linked, links, cmake_files = read_links(root, faults)
    check_modules(tree, linked, faults)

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

    # The graphs, one folder edge a line, from the top layer down.
    print_graph("include graph", edges)
    print_graph("link graph", link_edges)
    for fault in faults:
        print(fault)
    read = (f"{count} includes of {len(files)} files, {links} links of {len(tree.targets)} "
            f"targets in {cmake_files} CMake files")
    if faults:
        print(f"{len(faults)} fault(s) in {read}")
        return 1
    print(f"{read}: every edge goes down, none through the source root; each module links its "
          "own format's adapter only; system headers only where SYSTEM_HEADERS has them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
