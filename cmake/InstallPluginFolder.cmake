# Install step of a Linux plug-in, run by cmake --install (VD_PLUGIN_FORMAT and
# VD_PLUGIN_FOLDER set by the rule before it): picks the folder the hosts of that format scan,
# for the install rules that follow (PluginFolder.cmake).
#
# Those rules install to ${CMAKE_INSTALL_PREFIX}/${VD_PLUGIN_DESTINATION}; the folder may lie
# outside the prefix ($HOME/.lv2), so the prefix is set to the folder's parent for those rules
# and restored after them from VD_PLUGIN_SAVED_PREFIX.
set(dir "${VD_PLUGIN_FOLDER}")
if(NOT dir)
  set(home "$ENV{HOME}")
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${home}/" at)
  if(home AND NOT home STREQUAL "/" AND at EQUAL 0)
    set(dir "${home}/.${VD_PLUGIN_FORMAT}")
  else()
    set(dir "lib/${VD_PLUGIN_FORMAT}")
  endif()
endif()
get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_INSTALL_PREFIX}")
get_filename_component(parent "${dir}" DIRECTORY)
get_filename_component(VD_PLUGIN_DESTINATION "${dir}" NAME)
set(VD_PLUGIN_SAVED_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CMAKE_INSTALL_PREFIX "${parent}")
