# The host build: the core on our own platform layer, the tests and the
# list author's tool. The core and the host back end are built once per
# character type: quorven_core (ANSI) and quorven_core_unicode (UTF-16, the
# x86-unicode and amd64-unicode flavours); the unit tests run on each.
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)

file(GLOB QUORVEN_HOST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)

set(QUORVEN_WARNINGS -Wall -Wextra)

# The sanitizer build (preset host-asan) and the fuzz build (preset fuzz,
# clang's libFuzzer): the first fault ends the program. Never in the DLL,
# which Win32Plugin.cmake builds.
option(QUORVEN_SANITIZE "Build under AddressSanitizer and UBSan" OFF)
option(QUORVEN_FUZZ "Build the cores and the fuzz targets of tests/fuzz only" OFF)
if(QUORVEN_SANITIZE OR QUORVEN_FUZZ)
  # _GLIBCXX_ASSERTIONS: an index past a string's or vector's size, which
  # stays inside its block where ASan cannot see it, stops too.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUORVEN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# QUORVEN_UNICODE is set on each target that compiles for the Unicode
# core, never passed on by linking: the tool links both cores.
foreach(flavour ansi unicode)
  if(flavour STREQUAL ansi)
    set(suffix "")
  else()
    set(suffix _unicode)
  endif()
  add_library(quorven_core${suffix} STATIC
    ${QUORVEN_CORE_SOURCES} ${QUORVEN_HOST_SOURCES})
  target_include_directories(quorven_core${suffix} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(quorven_core${suffix} PRIVATE ${QUORVEN_WARNINGS})
  target_link_libraries(quorven_core${suffix} PUBLIC CURL::libcurl)
  # For the User-Agent of downloads (platform/user_agent.h).
  target_compile_definitions(quorven_core${suffix} PRIVATE
    QUORVEN_VERSION="${PROJECT_VERSION}" QUORVEN_FLAVOUR="host")
  if(suffix)
    target_compile_definitions(quorven_core${suffix} PRIVATE QUORVEN_UNICODE)
  endif()
endforeach()

# Builds target's own sources on core: ansi (the x86-ansi flavour's core,
# quorven_core) or unicode (the core of x86-unicode and amd64-unicode,
# quorven_core_unicode), and links that core.
function(quorven_on_core target core)
  target_compile_options(${target} PRIVATE ${QUORVEN_WARNINGS})
  if(core STREQUAL ansi)
    target_link_libraries(${target} PRIVATE quorven_core)
  elseif(core STREQUAL unicode)
    target_compile_definitions(${target} PRIVATE QUORVEN_UNICODE)
    target_link_libraries(${target} PRIVATE quorven_core_unicode)
  else()
    message(FATAL_ERROR "quorven_on_core(${target}): no core '${core}'")
  endif()
endfunction()

# The tool's sources, listed in cmake/ToolSources.cmake.
set(QUORVEN_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(${CMAKE_SOURCE_DIR}/cmake/ToolSources.cmake)
add_library(quorven_tool_common OBJECT ${QUORVEN_TOOL_COMMON_SOURCES})
quorven_on_core(quorven_tool_common ansi)

if(QUORVEN_FUZZ)
  add_subdirectory(tests/fuzz)
  return()
endif()

find_package(nlohmann_json 3 REQUIRED)
# The command line's options (tools/command_line.cpp): Debian's header-only
# libcli11-dev, which ships its CMake config.
find_package(CLI11 2 CONFIG REQUIRED)
target_link_libraries(quorven_tool_common PRIVATE nlohmann_json::nlohmann_json)
foreach(core ansi unicode)
  add_library(quorven_tool_${core} OBJECT ${QUORVEN_TOOL_PER_CORE_SOURCES})
  quorven_on_core(quorven_tool_${core} ${core})
  target_link_libraries(quorven_tool_${core} PRIVATE nlohmann_json::nlohmann_json)
endforeach()
add_executable(quorven ${QUORVEN_TOOL_MAIN_SOURCES})
quorven_on_core(quorven ansi)
target_link_libraries(quorven PRIVATE quorven_tool_common quorven_tool_ansi
  quorven_tool_unicode quorven_core_unicode nlohmann_json::nlohmann_json
  CLI11::CLI11)
target_compile_definitions(quorven PRIVATE QUORVEN_VERSION="${PROJECT_VERSION}")
add_dependencies(release quorven)
# cmake --install build/host --prefix P: P/bin/quorven and its man page.
include(GNUInstallDirs)
install(TARGETS quorven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/quorven.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The same files as a Debian package (scripts/package.py).
include(${CMAKE_SOURCE_DIR}/cmake/DebianPackage.cmake)

enable_testing()
include(GoogleTest)
file(GLOB QUORVEN_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(quorven_unit_tests ${QUORVEN_UNIT_TESTS})
quorven_on_core(quorven_unit_tests ansi)
target_link_libraries(quorven_unit_tests PRIVATE GTest::gtest GTest::gtest_main)
# NO_PRETTY_VALUES: a parameterised case's CTest name is its GoogleTest
# name, which its name generator makes (CMake would otherwise append the
# printed parameter, "  # GetParam() = host", to names that end in no index).
gtest_discover_tests(quorven_unit_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30)
# The same tests on the Unicode core; their names begin with "unicode.".
add_executable(quorven_unit_tests_unicode ${QUORVEN_UNIT_TESTS})
quorven_on_core(quorven_unit_tests_unicode unicode)
target_link_libraries(quorven_unit_tests_unicode PRIVATE GTest::gtest
  GTest::gtest_main)
gtest_discover_tests(quorven_unit_tests_unicode TEST_PREFIX unicode.
  NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30)
# Every case of both is named by what it runs on, in GoogleTest and CTest
# alike: no index for a parameter, no parameter printed as bytes.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME unit.readable_names
    COMMAND ${Python3_EXECUTABLE}
            ${CMAKE_SOURCE_DIR}/tests/unit/readable_names.py
            ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR}
            $<TARGET_FILE:quorven_unit_tests>
            $<TARGET_FILE:quorven_unit_tests_unicode>=unicode.)
  set_tests_properties(unit.readable_names PROPERTIES TIMEOUT 60)
endif()

# End-to-end tests under Wine, tool tests, script tests and release tests
# register themselves here.
foreach(suite e2e cli scripts release)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${suite}/CMakeLists.txt)
    add_subdirectory(tests/${suite})
  endif()
endforeach()
