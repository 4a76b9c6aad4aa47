# Two builds of one commit give the same files byte for byte, wherever the
# checkout lies and whenever it is built, so that anyone can check that a
# release came from its tagged source. Every build of the project takes
# these options: the top-level CMakeLists.txt includes this file for the
# host and the DLLs, and the MinGW toolchain files include it too, so that
# the Windows programs built as projects of their own get them as well.
#
# Paths: the checkout's absolute path, in debug information, __FILE__ and
# the build folder's name (a subfolder of the checkout in every preset),
# is written as ".". Normal variables and directory options only, never
# cache entries: a build folder configured before this file existed takes
# them at its next configure.
get_filename_component(quorven_checkout "${CMAKE_CURRENT_LIST_DIR}/.."
  ABSOLUTE)
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${quorven_checkout}=.>")
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # PE images: ld writes the link time into the file header and the export
  # directory (and with it the checksum) unless told not to.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
