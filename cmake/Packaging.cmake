# What a Linux install carries besides the programs and the plug-in (the manual pages, the
# read-me, the licence and the changelog), and the Debian package cpack builds from it.
# scripts/package.sh runs it in the release build; the package takes every install component
# the build has (vst, and lv2, vst3 and clap where those are built).
set(vd_doc_dir share/doc/varno-durnel)
set(vd_pack_dir ${PROJECT_BINARY_DIR}/packaging)

# The changelog's newest entry must name the project version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog vd_changelog_top LIMIT_COUNT 1)
if(NOT vd_changelog_top MATCHES "^varno-durnel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()

# Debian's copyright file: the licence, in the machine-readable form.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vd_licence)
string(REGEX REPLACE "\n+$" "" vd_licence "${vd_licence}")
string(REGEX REPLACE "^VARNO DURNEL\n\n" "" vd_licence "${vd_licence}")
string(REPLACE "\n\n" "\n.\n" vd_licence "${vd_licence}")
string(REPLACE "\n" "\n " vd_licence "${vd_licence}")
file(WRITE ${vd_pack_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: VARNO DURNEL
Upstream-Contact: VARNO AUDIO <support@varnoaudio.com>
Source: https://www.varnoaudio.com

Files: *
Copyright: 2026 VARNO AUDIO
License: proprietary
 ${vd_licence}
")

# Compressed as Debian wants them, without names or times in the gzip header.
find_program(VD_GZIP gzip REQUIRED)
set(vd_gz_files)
foreach(source docs/man/varno-render.1 docs/man/vd-screenshot.1 packaging/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(gz ${vd_pack_dir}/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${VD_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND vd_gz_files ${gz})
endforeach()
add_custom_target(vd_package_docs ALL DEPENDS ${vd_gz_files})
install(FILES ${vd_pack_dir}/varno-render.1.gz ${vd_pack_dir}/vd-screenshot.1.gz
  DESTINATION share/man/man1)
install(FILES ${vd_pack_dir}/changelog.gz ${vd_pack_dir}/copyright
  ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${vd_doc_dir})
# The pictures the read-me shows, where its links find them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/panel.png ${PROJECT_SOURCE_DIR}/docs/response-hot.svg
  ${PROJECT_SOURCE_DIR}/docs/transfer-hot.svg DESTINATION ${vd_doc_dir}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varno-durnel)
set(CPACK_PACKAGE_VENDOR "VARNO AUDIO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VARNO AUDIO <support@varnoaudio.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bass overdrive plug-in modelling an analogue bass pre-amplifier")
set(CPACK_PACKAGE_DESCRIPTION
"VARNO DURNEL is a bass overdrive: a model of an analogue bass pre-amplifier
circuit, computed sample by sample in double precision at two or four times
the host's rate. It has Input, Level, Drive, Low, High, Presence and Blend
controls, a quality switch and a footswitch, and its own editor panel.

This package contains the plug-in for Linux hosts: as a VST 2.4 plug-in in
/usr/lib/vst (REAPER, Bitwig Studio, Ardour, Carla, Renoise and others), as
an LV2 bundle in /usr/lib/lv2 (Ardour, Carla, Qtractor, Zrythm, the lilv
tools), as a VST 3 bundle in /usr/lib/vst3 and as a CLAP plug-in in
/usr/lib/clap (Qtractor, REAPER, Bitwig Studio). It also contains the offline
renderer varno-render, which re-amps audio files through the plug-in, plots
its frequency response and reads and writes its presets, and vd-screenshot,
which draws the panel into a PNG file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.varnoaudio.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/dist)
include(CPack)
