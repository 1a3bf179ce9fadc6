# vd_install_plugin(FORMAT <vst|lv2|vst3> COMPONENT <name> TARGETS <target>...
#                   [BUNDLE <name.lv2>] [TARGET_DIR <folder in the bundle>] [FILES <file>...])
#
# Install rules of a Linux plug-in. Hosts look in a folder of the user's, $HOME/.<format>, and in
# <prefix>/lib/<format>: a prefix inside $HOME installs into the first, any other prefix into
# the second. The cache variable VD_<FORMAT>_INSTALL_DIR overrides the choice; a relative folder
# lies below the prefix (a package's lib/lv2 below /usr). -DVD_<FORMAT>_INSTALL_DIR=... on
# cmake -P cmake_install.cmake overrides it too.
#
# The folder depends on the prefix given to cmake --install, so InstallPluginFolder.cmake picks
# it when the install runs. The binaries are installed as targets and the other files as files,
# so --strip, DESTDIR and cpack work on them as on any others.
set(VD_PLUGIN_FOLDER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallPluginFolder.cmake)

function(vd_install_plugin)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FORMAT;COMPONENT;BUNDLE;TARGET_DIR" "TARGETS;FILES")
  string(TOUPPER ${arg_FORMAT} format)
  set(var VD_${format}_INSTALL_DIR)
  # (A string, not a path: CMake would make a relative path absolute from the build folder.)
  set(${var} "" CACHE STRING
    "Install folder of the ${arg_FORMAT} plug-in (empty: chosen from the install prefix; relative: below it)")
  install(CODE "if(NOT DEFINED ${var})
  set(${var} \"${${var}}\")
endif()
set(VD_PLUGIN_FOLDER \"\${${var}}\")
set(VD_PLUGIN_FORMAT ${arg_FORMAT})" COMPONENT ${arg_COMPONENT})
  # Sets the prefix to the folder's parent and VD_PLUGIN_DESTINATION to the folder's name.
  install(SCRIPT ${VD_PLUGIN_FOLDER_SCRIPT} COMPONENT ${arg_COMPONENT})
  set(dest "\${VD_PLUGIN_DESTINATION}")
  if(arg_BUNDLE)
    string(APPEND dest "/${arg_BUNDLE}")
  endif()
  set(target_dest "${dest}")
  if(arg_TARGET_DIR)
    string(APPEND target_dest "/${arg_TARGET_DIR}")
  endif()
  install(TARGETS ${arg_TARGETS} LIBRARY DESTINATION "${target_dest}" COMPONENT ${arg_COMPONENT})
  if(arg_FILES)
    install(FILES ${arg_FILES} DESTINATION "${dest}" COMPONENT ${arg_COMPONENT})
  endif()
  # The prefix given to cmake --install is in force again for the rules that follow.
  install(CODE "set(CMAKE_INSTALL_PREFIX \"\${VD_PLUGIN_SAVED_PREFIX}\")" COMPONENT ${arg_COMPONENT})
endfunction()
