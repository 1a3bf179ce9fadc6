# Install step of the VST 3 bundle (run by cmake --install with VD_VST3_BUNDLE and
# VD_VST3_INSTALL_DIR set): a prefix inside $HOME installs to $HOME/.vst3, any other prefix to
# <prefix>/lib/vst3; VD_VST3_INSTALL_DIR overrides both.
set(dir "${VD_VST3_INSTALL_DIR}")
if(NOT dir)
  set(home "$ENV{HOME}")
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${home}/" at)
  if(home AND NOT home STREQUAL "/" AND at EQUAL 0)
    set(dir "${home}/.vst3")
  else()
    set(dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
  endif()
endif()
file(INSTALL "${VD_VST3_BUNDLE}" DESTINATION "${dir}" USE_SOURCE_PERMISSIONS)
