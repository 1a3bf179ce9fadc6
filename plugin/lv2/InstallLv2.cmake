# Install step of the LV2 bundle (run by cmake --install with VD_LV2_FILES and
# VD_LV2_INSTALL_DIR set): picks the folder Linux LV2 hosts scan and puts varno-durnel.lv2 there.
set(dir "${VD_LV2_INSTALL_DIR}")
if(NOT dir)
  set(home "$ENV{HOME}")
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${home}/" at)
  if(home AND NOT home STREQUAL "/" AND at EQUAL 0)
    set(dir "${home}/.lv2")
  else()
    set(dir "${CMAKE_INSTALL_PREFIX}/lib/lv2")
  endif()
endif()
file(INSTALL ${VD_LV2_FILES} DESTINATION "${dir}/varno-durnel.lv2" USE_SOURCE_PERMISSIONS)
