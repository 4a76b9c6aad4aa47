# The platform contract test (tests/unit/platform_contract_test.cpp) on the
# Win32 back end: Windows programs with GoogleTest, which
# tests/e2e/platform_contract.py runs under Wine (test
# e2e.platform_contract). platform_contract.exe has the ANSI core and back
# end, platform_contract_unicode.exe the Unicode ones. The mingw-x86 build
# makes both, in build/mingw-x86/platform_contract; the mingw-amd64 build
# the Unicode one, as its only flavour is, in
# build/mingw-amd64/platform_contract.
#
# GoogleTest needs std::mutex, which the C++ library of Debian's default
# MinGW compiler (win32 thread model) lacks: the programs are a build of
# their own (tests/unit/win32/CMakeLists.txt) with the posix-model
# compiler, made on every build of this one.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(contract_toolchain mingw-x86_64-posix)
  set(contract_compiler x86_64-w64-mingw32-g++-posix)
  set(contract_cores unicode)
else()
  set(contract_toolchain mingw-i686-posix)
  set(contract_compiler i686-w64-mingw32-g++-posix)
  set(contract_cores ansi|unicode)
endif()
find_program(QUORVEN_MINGW_POSIX_CXX ${contract_compiler})
if(NOT QUORVEN_MINGW_POSIX_CXX OR NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(WARNING "no ${contract_compiler} or no /usr/src/googletest "
    "(packages g++-mingw-w64, googletest): the Windows contract test is not "
    "built")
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
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${contract_toolchain}.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DQUORVEN_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DQUORVEN_VERSION=${PROJECT_VERSION}
    -DQUORVEN_CORE_SOURCES=${core_sources}
    -DQUORVEN_CONTRACT_CORES=${contract_cores}
  # At most two jobs of its own: it may run beside this build's.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j2
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
