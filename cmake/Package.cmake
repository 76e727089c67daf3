# A Debian package of everything that is installed: `cpack -G DEB` in the
# build folder writes vantrel_VERSION_ARCH.deb. The package installs under
# /usr; dpkg-shlibdeps works out the runtime packages that the programs need
# (the C++ runtime and, with the window, Qt 6).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "The Vantrel developers <vantrel@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "File comparison by digest and text encryption, on a crypto class library")
set(CPACK_PACKAGE_DESCRIPTION
  "Vantrel compares two files by their MD5 digests and encrypts and decrypts text in a \
small window (vantrel-app). vantrel-cli gives shells and scripts the library's hashes, \
ciphers, chaining modes and text codings. The package also holds the C++ library with its \
headers, CMake package config and pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
