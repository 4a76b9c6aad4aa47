# Quorven.dll: the core with the Win32 back end. Small and self-contained:
# no exceptions, no RTTI, the GCC runtime linked in, imports from Windows
# system DLLs only.
file(GLOB QUORVEN_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp)

add_library(Quorven SHARED ${QUORVEN_CORE_SOURCES} ${QUORVEN_WIN32_SOURCES})
target_include_directories(Quorven PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(Quorven PROPERTIES PREFIX "" OUTPUT_NAME Quorven)
target_compile_definitions(Quorven PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
  QUORVEN_WITHOUT_OBSERVER)
target_compile_options(Quorven PRIVATE
  -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-unwind-tables -ffunction-sections -fdata-sections -fno-ident
  -Wall -Wextra)
target_link_options(Quorven PRIVATE
  -static-libgcc -static-libstdc++ -s -Wl,--gc-sections
  -Wl,--enable-stdcall-fixup -Wl,--kill-at)
target_link_libraries(Quorven PRIVATE wininet)

# NSIS looks for ANSI plug-ins in Plugins/x86-ansi.
set(QUORVEN_DIST_DIR ${CMAKE_SOURCE_DIR}/dist/Plugins/x86-ansi)
add_custom_command(TARGET Quorven POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEN_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Quorven> ${QUORVEN_DIST_DIR}/Quorven.dll)

# Windows helpers for the end-to-end tests (not shipped).
file(GLOB QUORVEN_WINE_HELPERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/wine/*.cpp)
foreach(helper ${QUORVEN_WINE_HELPERS})
  get_filename_component(name ${helper} NAME_WE)
  add_executable(${name} ${helper})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
endforeach()
