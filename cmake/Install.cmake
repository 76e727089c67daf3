# Installs the library, its public headers (the file set HEADERS that each
# library folder names) and a CMake package config so that find_package(Vantrel)
# gives the target Vantrel::vantrel (the shared library, or the static one
# when BUILD_SHARED_LIBS is OFF) and, beside a shared library,
# Vantrel::vantrel_static.
#
# Every file belongs to the component of the Debian package that ships it
# (cmake/Package.cmake): libvantrel0 the shared library, libvantrel-dev what
# a build against it needs, vantrel-cli and vantrel-app the programs (named
# as the default component of their folders in the top CMakeLists.txt).
include(CMakePackageConfigHelpers)

set(VANTREL_LIBRARY_TARGETS vantrel)
if(TARGET vantrel_static)
  list(APPEND VANTREL_LIBRARY_TARGETS vantrel_static)
endif()
install(TARGETS ${VANTREL_LIBRARY_TARGETS} EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libvantrel-dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libvantrel0
    NAMELINK_COMPONENT libvantrel-dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libvantrel0
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT libvantrel-dev)

install(EXPORT VantrelTargets NAMESPACE Vantrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel COMPONENT libvantrel-dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VantrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  ${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel COMPONENT libvantrel-dev)

# vantrel.pc for builds without CMake. Its paths are relative to the file's
# own folder, so that the installed tree can be moved or unpacked anywhere.
file(RELATIVE_PATH VANTREL_PC_PREFIX_FROM_PCFILEDIR
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantrel.pc.in ${PROJECT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT libvantrel-dev)

# The security notes and the table of compatibility with the published
# algorithms beside the command line's other documentation.
install(FILES ${PROJECT_SOURCE_DIR}/docs/security.md ${PROJECT_SOURCE_DIR}/docs/compatibility.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel-cli COMPONENT vantrel-cli)

# The license as each Debian package's copyright file, in the machine-readable
# copyright format (MIT is called Expat there).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" license_text "${license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Vantrel\n\n"
  "Files: *\nCopyright: 2026 The Vantrel developers\nLicense: Expat\n ${license_text}")
foreach(component libvantrel0 libvantrel-dev vantrel-cli vantrel-app)
  if(component MATCHES "^vantrel-" AND NOT TARGET ${component})
    continue()
  endif()
  set(package ${component})
  if(component STREQUAL libvantrel0)
    set(package libvantrel${PROJECT_VERSION_MAJOR})
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
