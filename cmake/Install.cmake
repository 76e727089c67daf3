# Installs the library, its public headers (the file set HEADERS that each
# library folder names) and a CMake package config so that
# find_package(Vantrel) gives the target Vantrel::vantrel.
include(CMakePackageConfigHelpers)

install(TARGETS vantrel EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT VantrelTargets NAMESPACE Vantrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VantrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  ${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)

# vantrel.pc for builds without CMake. Its paths are relative to the file's
# own folder, so that the installed tree can be moved or unpacked anywhere.
file(RELATIVE_PATH VANTREL_PC_PREFIX_FROM_PCFILEDIR
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantrel.pc.in ${PROJECT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The license and the security notes, beside the programs' other documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/security.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel-cli)
