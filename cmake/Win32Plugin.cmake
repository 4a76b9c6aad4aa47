# Quorven.dll: the core with the Win32 back end. Small and self-contained:
# no exceptions, no RTTI, no MinGW start-up code, imports from Windows system
# DLLs only (msvcrt for the C library).
file(GLOB QUORVEN_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp)

add_library(Quorven SHARED ${QUORVEN_CORE_SOURCES} ${QUORVEN_WIN32_SOURCES})
target_include_directories(Quorven PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(Quorven PROPERTIES PREFIX "" OUTPUT_NAME Quorven)
target_compile_definitions(Quorven PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
  QUORVEN_WITHOUT_EVENTS)
# No -fdata-sections: MinGW then places zero-filled variables in .data,
# where they take room in the file.
# The Win32 calling convention keeps the stack at 4-byte alignment and
# nothing here needs more; data at its ABI alignment, not padded to 32.
# -Oz: size before speed everywhere (constants pushed, not moved); a check
# spends its time waiting for the network and the registry, not in our code.
# A tail call through a virtual function costs more bytes than a plain call
# on i386, where the arguments must be moved into place: none.
target_compile_options(Quorven PRIVATE
  -Oz -fno-optimize-sibling-calls -mpreferred-stack-boundary=2 -malign-data=abi -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -ffunction-sections -fno-ident -Wall -Wextra)
# A stack probe is needed only where a function takes a page of stack or more
# at once, yet the probing option makes GCC store every call's arguments with
# moves instead of pushes, which costs a tenth of the code. No function here
# comes near a page, and the build fails for one that would, or for a frame
# of unknown size.
target_compile_options(Quorven PRIVATE
  -mno-stack-arg-probe -Werror=stack-usage=4000)
# MinGW keeps a frame pointer in every function unless told otherwise. Only
# a debugger's walk of the stack would use it, and the DLL ships stripped.
target_compile_options(Quorven PRIVATE -fomit-frame-pointer)
# The entry is ours (platform/win32/runtime.cpp); the C library is msvcrt.dll;
# libgcc, linked in, for whatever helper the compiler may call.
target_link_options(Quorven PRIVATE
  -nostartfiles -nodefaultlibs -s -Wl,--gc-sections -Wl,--kill-at
  -Wl,-e,_DllMainCRTStartup@12 -Wl,--subsystem,windows)
target_link_libraries(Quorven PRIVATE
  wininet advapi32 user32 kernel32 msvcrt gcc)

# Without the start-up code nothing would run a static constructor: refuse
# objects that have one. Then check what the DLL imports.
add_custom_command(TARGET Quorven POST_BUILD
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-static-init $<TARGET_OBJECTS:Quorven>
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-imports $<TARGET_FILE:Quorven>
  COMMAND_EXPAND_LISTS VERBATIM)

# NSIS looks for ANSI plug-ins in Plugins/x86-ansi.
set(QUORVEN_DIST_DIR ${CMAKE_SOURCE_DIR}/dist/Plugins/x86-ansi)
add_custom_command(TARGET Quorven POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEN_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Quorven> ${QUORVEN_DIST_DIR}/Quorven.dll)

# Windows helpers for the end-to-end tests (not shipped). They may use pieces
# of the core, taken from a library so that each links only what it calls;
# a helper that does brings the services those pieces take.
add_library(quorven_helper_core STATIC EXCLUDE_FROM_ALL ${QUORVEN_CORE_SOURCES})
target_include_directories(quorven_helper_core PUBLIC ${CMAKE_SOURCE_DIR})
# The host back end's registry model (portable C++), for the helper that
# compares it with the system's registry.
add_library(quorven_helper_registry STATIC EXCLUDE_FROM_ALL
  platform/host/memory_registry.cpp
  platform/host/reg_file.cpp
  platform/host/ansi_code_page.cpp
  platform/host/host_files.cpp)
target_include_directories(quorven_helper_registry PUBLIC ${CMAKE_SOURCE_DIR})
file(GLOB QUORVEN_WINE_HELPERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/wine/*.cpp)
foreach(helper ${QUORVEN_WINE_HELPERS})
  get_filename_component(name ${helper} NAME_WE)
  add_executable(${name} ${helper})
  target_link_libraries(${name} PRIVATE quorven_helper_registry
    quorven_helper_core)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
endforeach()
