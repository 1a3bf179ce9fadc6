# Install step of the Linux plug-in (run by cmake --install with VD_VST_FILE and
# VD_VST_INSTALL_DIR set): picks the folder a Linux VST 2.4 host scans.
set(dir "${VD_VST_INSTALL_DIR}")
if(NOT dir)
  set(home "$ENV{HOME}")
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${home}/" at)
  if(home AND NOT home STREQUAL "/" AND at EQUAL 0)
    set(dir "${home}/.vst")
  else()
    set(dir "${CMAKE_INSTALL_PREFIX}/lib/vst")
  endif()
endif()
file(INSTALL "${VD_VST_FILE}" DESTINATION "${dir}" USE_SOURCE_PERMISSIONS)
