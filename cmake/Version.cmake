# The project version as a header (VdVersion.h) for the code that shows it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VdVersion.h.in ${PROJECT_BINARY_DIR}/generated/VdVersion.h @ONLY)
add_library(vd_version INTERFACE)
target_include_directories(vd_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
