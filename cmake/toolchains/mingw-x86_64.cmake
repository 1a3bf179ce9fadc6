# Cross-build for 64-bit Windows (PE32+, x86-64) with Debian's mingw-w64.
set(VD_MINGW_TRIPLE x86_64-w64-mingw32)
set(VD_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
