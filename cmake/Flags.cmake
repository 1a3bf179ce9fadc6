# Compiler settings shared by every target.
#
# The arithmetic of the signal path is part of its behaviour: no contraction of a*b+c into
# fused multiply-adds, no fast-math, and SSE2 doubles on 32-bit x86, so that every build
# computes the same bits.
add_library(vd_flags INTERFACE)
target_compile_options(vd_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  target_compile_options(vd_flags INTERFACE -msse2 -mfpmath=sse)
endif()

# The units that hold the model's run (the oversampler's routines and their wider twins) also
# schedule instructions before register allocation, with register pressure in view: a model step
# is long straight-line code whose lane pairs only overlap when their loads and products are
# moved apart early. Scheduling moves instructions, never changes one, so the bits stay. GCC
# only (dsp/CMakeLists.txt applies it).
set(VD_MODEL_RUN_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VD_MODEL_RUN_OPTIONS -fschedule-insns -fsched-pressure)
endif()

if(VD_SANITIZE)
  target_compile_options(vd_flags INTERFACE -fsanitize=${VD_SANITIZE} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(vd_flags INTERFACE -fsanitize=${VD_SANITIZE})
  # The vptr check takes an object of a host's own interface classes (every host built on a
  # format's SDK declares its own) for one of the wrong type, and stops at the host's first
  # call. VD_SANITIZE_VPTR=OFF (the asan preset) leaves it out, so that a real host can run the
  # plug-in under the other checks; the libraries the modules are made of are those of the
  # tests too, so the whole build goes without it.
  if(VD_SANITIZE MATCHES "undefined" AND NOT VD_SANITIZE_VPTR)
    target_compile_options(vd_flags INTERFACE -fno-sanitize=vptr)
  endif()
endif()

if(VD_FUZZ)
  # Coverage feedback from all the code a fuzz target reaches, not only from the target itself.
  target_compile_options(vd_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
target_link_libraries(vd_flags INTERFACE Threads::Threads)

if(VD_RELEASE)
  # Files for users: no build-tree paths in the objects (two checkouts build the same bytes),
  # and on Linux the usual hardening of a distribution's binaries. None of these changes the
  # arithmetic.
  target_compile_options(vd_flags INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  if(WIN32)
    # No link time in the PE header.
    target_link_options(vd_flags INTERFACE -Wl,--no-insert-timestamp)
  else()
    target_compile_options(vd_flags INTERFACE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    target_link_options(vd_flags INTERFACE -Wl,-z,relro -Wl,-z,now)
  endif()
endif()
