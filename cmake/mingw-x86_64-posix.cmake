# The 64-bit cross build with MinGW-w64's posix thread model, whose C++
# library has std::mutex and the threads that GoogleTest takes: for the
# Windows test programs (cmake/Win32ContractTest.cmake), never the DLL.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
