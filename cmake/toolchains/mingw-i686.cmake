# Cross-build for 32-bit Windows (PE32, i386) with Debian's mingw-w64.
# cmake/Flags.cmake adds -msse2 -mfpmath=sse for this processor, so the doubles of the signal
# path are computed in SSE2 registers as on x86-64, not in the x87 unit.
set(VD_MINGW_TRIPLE i686-w64-mingw32)
set(VD_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
