# The tool's sources, for the Linux build (cmake/Host.cmake) and the Windows
# one (tools/windows/CMakeLists.txt). Those that read a core's types (a run
# of a check and its reports, the lint of a list) are built for each core,
# each time in a namespace of its own (tools/tool_core.h); the others once,
# on the ANSI core, whose helpers they call for texts of ASCII. Every file
# of tools/ is in one of the lists below (checked at the end of them).
# QUORVEN_SOURCE_DIR is the checkout's root.
set(QUORVEN_TOOL_PER_CORE_SOURCES
  run_check.cpp run_record.cpp run_text_report.cpp run_json_report.cpp
  lint_call.cpp lint_lines.cpp lint_list.cpp lint_install.cpp lint_reset.cpp
  name_set.cpp)
# What the lint's fuzz target shares with the tool: the helpers of the
# command line, the rules' table and the warnings.
set(QUORVEN_TOOL_COMMON_SOURCES
  cli_common.cpp flavours.cpp lint_rule_table.cpp lint_warnings.cpp)
set(QUORVEN_TOOL_MAIN_SOURCES main.cpp run_command.cpp lint_command.cpp
  command_line.cpp)
# Windows only: the entry (wmain), the console, and the services of a run
# on Windows (its files and downloads, and the machine's registry).
set(QUORVEN_TOOL_WINDOWS_PER_CORE_SOURCES windows_system.cpp)
set(QUORVEN_TOOL_WINDOWS_SOURCES windows_main.cpp windows_console.cpp
  windows_paths.cpp)
foreach(list PER_CORE COMMON MAIN WINDOWS_PER_CORE WINDOWS)
  list(TRANSFORM QUORVEN_TOOL_${list}_SOURCES PREPEND
    ${QUORVEN_SOURCE_DIR}/tools/)
endforeach()
file(GLOB tool_files CONFIGURE_DEPENDS ${QUORVEN_SOURCE_DIR}/tools/*.cpp)
foreach(file IN LISTS tool_files)
  set(listed FALSE)
  foreach(list PER_CORE COMMON MAIN WINDOWS_PER_CORE WINDOWS)
    if(file IN_LIST QUORVEN_TOOL_${list}_SOURCES)
      set(listed TRUE)
    endif()
  endforeach()
  if(NOT listed)
    message(FATAL_ERROR "${file}: name its core in cmake/ToolSources.cmake")
  endif()
endforeach()
