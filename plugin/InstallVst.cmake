# Install step of the Linux plug-in, run by cmake --install (VD_VST_INSTALL_DIR set): picks the
# folder a Linux VST 2.4 host scans, for the target's install rule that follows.
#
# That rule installs to ${CMAKE_INSTALL_PREFIX}/${VD_VST_DESTINATION}; the folder may lie
# outside the prefix ($HOME/.vst), so the prefix is set to the folder's parent for that one
# rule and restored after it from VD_VST_SAVED_PREFIX.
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
get_filename_component(dir "${dir}" ABSOLUTE)
get_filename_component(parent "${dir}" DIRECTORY)
get_filename_component(VD_VST_DESTINATION "${dir}" NAME)
set(VD_VST_SAVED_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CMAKE_INSTALL_PREFIX "${parent}")
