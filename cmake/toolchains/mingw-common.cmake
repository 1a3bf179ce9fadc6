# Shared part of the mingw-w64 cross toolchains. The including file sets VD_MINGW_TRIPLE
# (i686-w64-mingw32 or x86_64-w64-mingw32) and VD_MINGW_PROCESSOR before including this one.
#
# The POSIX thread model of Debian's mingw-w64 (the *-posix compilers) gives std::mutex and
# std::thread. libgcc, libstdc++ and winpthread are linked statically, so the DLL and the test
# host need nothing but the system DLLs of Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VD_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${VD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VD_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VD_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${VD_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

# Libraries built for the target by scripts/windows/build-deps.sh (libpng) live in
# VD_WIN_DEPS_PREFIX; zlib comes from Debian's libz-mingw-w64-dev under /usr/<triple>.
set(VD_WIN_DEPS_PREFIX "" CACHE PATH "Prefix holding libpng built for this target")
set(CMAKE_FIND_ROOT_PATH /usr/${VD_MINGW_TRIPLE} ${VD_WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives, so that zlib and libpng end up inside the DLL (libz.dll.a would import
# zlib1.dll).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_INCLUDE_DIR /usr/${VD_MINGW_TRIPLE}/include CACHE PATH "zlib headers for the target")
set(ZLIB_LIBRARY /usr/${VD_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "static zlib for the target")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# Test programs run under Wine.
find_program(VD_WINE_PROGRAM wine)
if(VD_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VD_WINE_PROGRAM})
endif()
