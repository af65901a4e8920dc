# Cross build for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so they need no DLL beyond the system's own, and ctest runs
# them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PARLOWEN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PARLOWEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PARLOWEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PARLOWEN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PARLOWEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(PARLOWEN_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PARLOWEN_WINE})
