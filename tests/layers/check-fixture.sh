#!/bin/sh
# The layer checker on a tree with one fault of each kind: a back edge, an include through the
# source root, an adapter including another adapter, the core including the editor layer; an
# adapter linking another adapter, a module that links another format's adapter through the
# product library, a link the checker cannot read; a system header outside its places and one
# the checker does not know. It must fail, name all nine and nothing else, and print each graph
# with the edges it found.
# Usage: check-fixture.sh PYTHON CHECKER FIXTURE_ROOT
set -u
out="$("$1" "$2" --root "$3")" && { echo "$out"; echo "the checker passed a broken tree"; exit 1; }
echo "$out"
# The edge lines of one graph: those below its title, up to the next line that is no edge.
graph() {
  echo "$out" | awk -v title="$1 graph:" '$0 == title { on = 1; next } /^[^ ]/ { on = 0 } on'
}
expect() {
  echo "$out" | grep -qxF -- "$1" || { echo "missing: $1"; exit 1; }
}
expect_start() {
  echo "$out" | grep -qF -- "$1" || { echo "missing: $1"; exit 1; }
}
expect_edge() {
  graph "$1" | grep -qxF -- "$2" || { echo "missing from the $1 graph: $2"; exit 1; }
}
expect 'editor/Panel.h: back edge editor -> plugin ("Instance.h" is plugin/Instance.h)'
expect 'framework/core/Base.h: includes "dsp/Stage.h" through the source root'
expect 'framework/lv2/Plugin.h: sideways edge framework/lv2 -> framework/vst2 ("Effect.h" is framework/vst2/Effect.h)'
expect 'framework/core/Plug.h: back edge framework/core -> gui ("Graphics.h" is gui/Graphics.h)'
expect 'framework/lv2/CMakeLists.txt:3: sideways link framework/lv2 -> framework/vst2 (fx_lv2 links fx_vst2)'
expect 'plugin/lv2/CMakeLists.txt:5: fx_lv2_ui, the lv2 module, links the vst2 adapter: fx_lv2_ui -> fx_plugin -> fx_vst2 (framework/vst2)'
expect 'plugin/CMakeLists.txt:7: cannot tell which target fx_vst waits for (${FX_NOWHERE})'
expect_start 'dsp/Stage.h: includes <X11/Xlib.h> (the X11 client library), which only gui/IGraphicsLinux.cpp, '
expect_start 'editor/Panel.h: includes <alsa/asoundlib.h>, neither a standard header nor one of the system headers the check knows'
expect_edge include '  framework/lv2 (2) -> framework/vst2 (2)'
expect_edge include '  gui (2) -> framework/core (1)'
expect_edge link '  framework/lv2 (2) -> framework/vst2 (2)'
expect_edge link '  plugin (4) -> framework/lv2 (2)'
expect_edge link '  framework/vst2 (2) -> framework/core (1)'
expect_start '9 fault(s) in '
