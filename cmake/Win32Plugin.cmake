# Quorven.dll: the core with the Win32 back end, in each flavour that NSIS
# has for the toolchain's architecture: x86-ansi and x86-unicode on i686,
# amd64-unicode on x86-64. Self-contained and below 32 KiB in each flavour
# (scripts/check-imports): no exceptions, no RTTI, no MinGW start-up code
# and no C runtime (platform/win32/runtime.cpp has the little of it that the
# module needs), imports from Windows system DLLs only.
enable_language(RC)
file(GLOB QUORVEN_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp)

# Built from the same translation units as on the host. Small code (-Os):
# a check spends its time waiting for the network and the registry. No
# exceptions and no RTTI, as there is no C++ runtime to support them, and
# no unwind tables, which nothing would read; -ffunction-sections with
# --gc-sections leaves out what no export reaches.
set(QUORVEN_PLUGIN_OPTIONS
  -Os -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -ffunction-sections -fno-ident -Wall -Wextra)
# A function that takes a page of stack or more at once must probe it, page
# by page, through a helper of the C runtime that the DLL does not have.
# No function here comes near a page, and the build fails for one that
# would, or for a frame of unknown size.
list(APPEND QUORVEN_PLUGIN_OPTIONS -Werror=stack-usage=4000)
# The entry is ours (platform/win32/runtime.cpp), and so is the heap
# (platform/heap.h); libgcc, linked in, for whatever helper the compiler
# may call.
set(QUORVEN_PLUGIN_LINK_OPTIONS
  -nostartfiles -nodefaultlibs -s -Wl,--gc-sections -Wl,--subsystem,windows)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(QUORVEN_FLAVOURS amd64-unicode)
  # The x64 convention has no stdcall: the entry's name is undecorated.
  list(APPEND QUORVEN_PLUGIN_LINK_OPTIONS -Wl,-e,DllMainCRTStartup)
  # Without unwind tables there is no .pdata: the system's unwinder takes
  # our functions for leaves. Nothing unwinds through them: no exceptions,
  # no callbacks of ours.
else()
  set(QUORVEN_FLAVOURS x86-ansi x86-unicode)
  # The stdcall entry, by its decorated name; exports without decoration.
  list(APPEND QUORVEN_PLUGIN_LINK_OPTIONS
    -Wl,-e,_DllMainCRTStartup@12 -Wl,--kill-at)
endif()

# One Quorven.dll: target Quorven-FLAVOUR, landing in
# dist/Plugins/FLAVOUR, where NSIS looks for plug-ins of that flavour.
# UNICODE builds the core and the back end with UTF-16 texts.
function(quorven_plugin flavour)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNICODE" "" "")
  set(target Quorven-${flavour})
  # The version resource, with the project's version and the flavour's name.
  set(QUORVEN_FLAVOUR ${flavour})
  set(version_rc ${CMAKE_BINARY_DIR}/${flavour}/version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/nsis/version.rc.in ${version_rc} @ONLY)
  add_library(${target} SHARED ${QUORVEN_CORE_SOURCES} ${QUORVEN_WIN32_SOURCES}
    ${version_rc})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME Quorven
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${flavour}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${flavour})
  target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
    QUORVEN_WITHOUT_EVENTS $<$<BOOL:${arg_UNICODE}>:QUORVEN_UNICODE>
    QUORVEN_VERSION="${PROJECT_VERSION}" QUORVEN_FLAVOUR="${flavour}")
  target_compile_options(${target} PRIVATE ${QUORVEN_PLUGIN_OPTIONS})
  target_link_options(${target} PRIVATE ${QUORVEN_PLUGIN_LINK_OPTIONS})
  target_link_libraries(${target} PRIVATE
    wininet advapi32 user32 kernel32 gcc)

  # Without the start-up code nothing would run a static constructor:
  # refuse objects that have one. Then check what the DLL imports.
  set(dist ${CMAKE_SOURCE_DIR}/dist/Plugins/${flavour})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-static-init $<TARGET_OBJECTS:${target}>
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-imports $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${dist}/Quorven.dll
    COMMAND_EXPAND_LISTS VERBATIM)
  add_dependencies(release ${target})
endfunction()

foreach(flavour ${QUORVEN_FLAVOURS})
  if(flavour MATCHES "-unicode$")
    quorven_plugin(${flavour} UNICODE)
  else()
    quorven_plugin(${flavour})
  endif()
endforeach()

# Windows helpers for the end-to-end tests (not shipped), built once, as
# 32-bit programs (the tests' 64-bit prefix runs them): every helper as an
# ANSI program (tests/wine/NAME.cpp gives NAME.exe), and those named in
# QUORVEN_UNICODE_HELPERS (the mingw-x86 preset names ini_diff) also as
# Unicode programs (NAME_unicode.exe) on the Unicode core, without the
# registry model, which is ANSI only.
# The platform contract's cases on the Win32 back end, in each architecture.
include(${CMAKE_SOURCE_DIR}/cmake/Win32ContractTest.cmake)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  return()
endif()
# quorven.exe, the tool for Windows: a 32-bit program only.
include(${CMAKE_SOURCE_DIR}/cmake/WindowsTool.cmake)
set(QUORVEN_UNICODE_HELPERS "" CACHE STRING
  "Helpers in tests/wine built also as Unicode programs")

# The pieces of the core a helper may use, taken from a library so that each
# links only what it calls; a helper that does brings the services those
# pieces take. With them the host back end's registry model (portable C++),
# for the helper that compares it with the system's registry.
function(quorven_helper_libraries suffix)
  # The system's code page and the heap, as the DLL has them, for the list
  # reader.
  add_library(quorven_helper_core${suffix} STATIC EXCLUDE_FROM_ALL
    ${QUORVEN_CORE_SOURCES} platform/win32/win32_code_page.cpp
    platform/win32/win32_heap.cpp)
  set(libraries quorven_helper_core${suffix})
  if(NOT suffix)
    add_library(quorven_helper_registry STATIC EXCLUDE_FROM_ALL
      platform/host/memory_registry.cpp
      platform/host/reg_file.cpp
      platform/host/registry_handles.cpp
      platform/host/registry_names.cpp
      platform/host/registry_tree.cpp
      platform/host/registry_views.cpp
      platform/host/ansi_code_page.cpp
      platform/host/host_files.cpp)
    list(APPEND libraries quorven_helper_registry)
  endif()
  foreach(library ${libraries})
    target_include_directories(${library} PUBLIC ${CMAKE_SOURCE_DIR})
    if(suffix)
      target_compile_definitions(${library} PUBLIC QUORVEN_UNICODE)
    endif()
  endforeach()
endfunction()

function(quorven_helper source suffix)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name}${suffix} ${source})
  if(NOT suffix)
    target_link_libraries(${name} PRIVATE quorven_helper_registry)
  endif()
  target_link_libraries(${name}${suffix} PRIVATE quorven_helper_core${suffix})
  if(name STREQUAL "version_info")
    target_link_libraries(${name}${suffix} PRIVATE version)
  endif()
  if(name STREQUAL "root_store")
    target_link_libraries(${name}${suffix} PRIVATE crypt32)
  endif()
  target_link_options(${name}${suffix} PRIVATE
    -static -static-libgcc -static-libstdc++)
endfunction()

quorven_helper_libraries("")
if(QUORVEN_UNICODE_HELPERS)
  quorven_helper_libraries(_unicode)
endif()
file(GLOB QUORVEN_WINE_HELPERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/wine/*.cpp)
foreach(helper ${QUORVEN_WINE_HELPERS})
  quorven_helper(${helper} "")
  get_filename_component(name ${helper} NAME_WE)
  if(name IN_LIST QUORVEN_UNICODE_HELPERS)
    quorven_helper(${helper} _unicode)
  endif()
endforeach()
