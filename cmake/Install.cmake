# Installs the library, its headers and a CMake package config so that
# find_package(Vantrel) gives the target Vantrel::vantrel.
include(CMakePackageConfigHelpers)

install(TARGETS vantrel EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(dir protection hash cipher managers)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel/${dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()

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
