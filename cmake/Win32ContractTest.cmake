# The platform contract test (tests/unit/platform_contract_test.cpp) on the
# Win32 back end: Windows programs with GoogleTest, which
# tests/e2e/platform_contract.py runs under Wine (test
# e2e.platform_contract). platform_contract.exe has the ANSI core and back
# end, platform_contract_unicode.exe the Unicode ones; both land in
# build/mingw-x86/platform_contract.
#
# GoogleTest needs std::mutex, which the C++ library of Debian's default
# MinGW compiler (win32 thread model) lacks: the programs are a build of
# their own (tests/unit/win32/CMakeLists.txt) with the posix-model
# compiler, made on every build of this one.
find_program(QUORVEN_MINGW_POSIX_CXX i686-w64-mingw32-g++-posix)
if(NOT QUORVEN_MINGW_POSIX_CXX OR NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(WARNING "no i686-w64-mingw32-g++-posix or no /usr/src/googletest "
    "(packages g++-mingw-w64-i686-posix, googletest): the Windows contract "
    "test is not built")
  return()
endif()
include(ExternalProject)
string(REPLACE ";" "|" core_sources "${QUORVEN_CORE_SOURCES}")
ExternalProject_Add(platform_contract
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/unit/win32
  BINARY_DIR ${CMAKE_BINARY_DIR}/platform_contract
  LIST_SEPARATOR |
  CMAKE_ARGS
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686-posix.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DQUORVEN_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DQUORVEN_CORE_SOURCES=${core_sources}
  # At most two jobs of its own: it may run beside this build's.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j2
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
