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

if(VD_SANITIZE)
  target_compile_options(vd_flags INTERFACE -fsanitize=${VD_SANITIZE} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(vd_flags INTERFACE -fsanitize=${VD_SANITIZE})
endif()

if(VD_FUZZ)
  # Coverage feedback from all the code a fuzz target reaches, not only from the target itself.
  target_compile_options(vd_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
target_link_libraries(vd_flags INTERFACE Threads::Threads)
