# The host build: the core on our own platform layer, the tests and the
# list author's tool.
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)

file(GLOB QUORVEN_HOST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)

set(QUORVEN_WARNINGS -Wall -Wextra)

add_library(quorven_core STATIC ${QUORVEN_CORE_SOURCES} ${QUORVEN_HOST_SOURCES})
target_include_directories(quorven_core PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(quorven_core PRIVATE ${QUORVEN_WARNINGS})
target_link_libraries(quorven_core PUBLIC CURL::libcurl)

file(GLOB QUORVEN_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
if(QUORVEN_TOOL_SOURCES)
  find_package(nlohmann_json 3 REQUIRED)
  add_executable(quorven ${QUORVEN_TOOL_SOURCES})
  target_link_libraries(quorven PRIVATE quorven_core nlohmann_json::nlohmann_json)
  target_compile_options(quorven PRIVATE ${QUORVEN_WARNINGS})
endif()

enable_testing()
file(GLOB QUORVEN_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(quorven_unit_tests ${QUORVEN_UNIT_TESTS})
target_link_libraries(quorven_unit_tests PRIVATE quorven_core GTest::gtest GTest::gtest_main)
target_compile_options(quorven_unit_tests PRIVATE ${QUORVEN_WARNINGS})
include(GoogleTest)
gtest_discover_tests(quorven_unit_tests DISCOVERY_TIMEOUT 30)

# End-to-end tests under Wine and tool tests register themselves here.
foreach(suite e2e cli)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${suite}/CMakeLists.txt)
    add_subdirectory(tests/${suite})
  endif()
endforeach()
