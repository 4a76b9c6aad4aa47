# quorven.exe, the list authors' tool for Windows: the same tool as on Linux
# from the same sources (cmake/ToolSources.cmake), on the Win32 back end's
# downloads and registry, built with the mingw-x86 build into
# build/mingw-x86/windows_tool/quorven.exe. A 32-bit program, as NSIS's own
# makensis.exe is: it runs wherever NSIS runs, and it reads both registry
# views of 64-bit Windows by the view bits, as the 32-bit plug-in does.
#
# The tool takes C++ exceptions and the C++ library, which the DLL's build
# leaves out: a build of its own (tools/windows/CMakeLists.txt) with the
# posix-model compiler, as the platform contract's programs, linked
# statically, so that it imports from Windows system DLLs only.
find_program(QUORVEN_TOOL_CXX i686-w64-mingw32-g++-posix)
if(NOT QUORVEN_TOOL_CXX)
  message(WARNING "no i686-w64-mingw32-g++-posix (package g++-mingw-w64): "
    "quorven.exe is not built")
  return()
endif()
include(ExternalProject)
string(REPLACE ";" "|" tool_core_sources "${QUORVEN_CORE_SOURCES}")
ExternalProject_Add(windows_tool
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/windows
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows_tool
  LIST_SEPARATOR |
  CMAKE_ARGS
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686-posix.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DQUORVEN_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DQUORVEN_VERSION=${PROJECT_VERSION}
    -DQUORVEN_CORE_SOURCES=${tool_core_sources}
  # At most two jobs of its own: it may run beside this build's.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j2
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
# It ships in the zip (Bin/quorven.exe).
add_dependencies(release windows_tool)
