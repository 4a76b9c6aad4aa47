# The Debian package of the Linux tool, quorven_VERSION_ARCH.deb: what
# cmake --install puts into a prefix (bin/quorven, its man page), under
# /usr, with the files Debian's policy asks of every package beside them
# (cmake/DebianPackageFiles.cmake). scripts/package.py runs cpack on this
# build's CPackConfig.cmake with SOURCE_DATE_EPOCH set, which CPack's DEB
# generator takes for every time stamp in the package (since CMake 3.13):
# two packages of one commit are the same byte for byte.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorven developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "check lists of the Quorven NSIS plug-in, without Windows")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorven is an NSIS plug-in that asks, before an installer installs
anything, whether a product named in a check list (an INI file on a web
server) is installed, was removed recently, or is older than a release.
The quorven tool runs the plug-in's checks on a list and a registry model
loaded from regedit exports, as an installer of any flavour would, and
explains the verdict; it also lints lists.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Quorven developers <maintainers@users.noreply.c-seed-0e7bd809.example>")
# Depends from the libraries the tool links (libcurl, the C and C++
# runtimes), as dpkg-shlibdeps reads them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A package's binaries carry no debug information.
set(CPACK_STRIP_FILES ON)
# Modes as Debian has them, whatever the umask of the one who packages.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianPackageFiles.cmake)
# For that script: what it adds, from the checkout.
set(CPACK_QUORVEN_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_QUORVEN_CHANGES ${CMAKE_SOURCE_DIR}/CHANGES.txt)
include(CPack)
