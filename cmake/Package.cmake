# Debian packages, split as Debian splits a library and its programs:
#   libvantrel0     the shared library libvantrel.so.MAJOR
#   libvantrel-dev  headers, the libvantrel.so link, the static library, the
#                   CMake package config and vantrel.pc
#   vantrel-cli     vantrel-cli, its man page, bash completion, security notes
#   vantrel-app     the window, its desktop entry and icons
# `cpack -G DEB` in the build folder writes one NAME_VERSION_ARCH.deb each.
# Each package's Depends is computed: dpkg-shlibdeps finds the runtime
# packages of its binaries (the C++ runtime, Qt 6 for the window), and the
# component dependencies below add libvantrel0 (= VERSION) to the programs
# and to libvantrel-dev. The package name of the library carries its SONAME
# version, so that two major versions can be installed side by side.
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "The Vantrel developers <vantrel@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Crypto class library of hashes, ciphers and text codings")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps finds libvantrel.so.MAJOR, which the programs load, in the
# build tree; the component dependencies name its package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/vantrel)

set(CPACK_COMPONENTS_ALL libvantrel0 libvantrel-dev)
set(CPACK_COMPONENT_LIBVANTREL-DEV_DEPENDS libvantrel0)
set(CPACK_DEBIAN_LIBVANTREL0_PACKAGE_NAME libvantrel${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBVANTREL0_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBVANTREL0_DESCRIPTION "Vantrel crypto class library
 Vantrel is a C++ class library of protection objects: hashes and checksums,
 block ciphers with eight chaining modes, text codings (hexadecimal, Base64,
 UU, XX) and registries that find an algorithm class by name.
 .
 This package holds the shared library.")
# The shared library's shlibs file and ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_LIBVANTREL-DEV_PACKAGE_NAME libvantrel-dev)
set(CPACK_DEBIAN_LIBVANTREL-DEV_PACKAGE_SECTION libdevel)
# The static library and vantrel.pc hand libsodium on to programs built with them.
set(CPACK_DEBIAN_LIBVANTREL-DEV_PACKAGE_DEPENDS libsodium-dev)
set(CPACK_DEBIAN_LIBVANTREL-DEV_DESCRIPTION "Vantrel crypto class library (development files)
 Vantrel is a C++ class library of protection objects: hashes and checksums,
 block ciphers with eight chaining modes, text codings and name registries.
 .
 This package holds the headers, the static library, the CMake package
 config and the pkg-config file.")
if(TARGET vantrel-cli)
  list(APPEND CPACK_COMPONENTS_ALL vantrel-cli)
  set(CPACK_COMPONENT_VANTREL-CLI_DEPENDS libvantrel0)
  set(CPACK_DEBIAN_VANTREL-CLI_PACKAGE_NAME vantrel-cli)
  set(CPACK_DEBIAN_VANTREL-CLI_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_VANTREL-CLI_DESCRIPTION "Hashes, ciphers and text codings on the command line
 vantrel-cli gives shells and scripts the Vantrel library's hashes, ciphers,
 chaining modes and text codings: digests and checksum lists, encryption
 and decryption, encoding and a self-test of every registered class.")
endif()
if(TARGET vantrel-app)
  list(APPEND CPACK_COMPONENTS_ALL vantrel-app)
  set(CPACK_COMPONENT_VANTREL-APP_DEPENDS libvantrel0)
  set(CPACK_DEBIAN_VANTREL-APP_PACKAGE_NAME vantrel-app)
  set(CPACK_DEBIAN_VANTREL-APP_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_VANTREL-APP_DESCRIPTION "File comparison by digest and text encryption
 vantrel-app is a small window that compares two files by their MD5 digests
 and encrypts and decrypts text with a choice of ciphers.")
endif()

include(CPack)
