# Cross build for 64-bit Windows with Debian's MinGW-w64 (the -posix compilers: the win32
# thread model has no std::mutex). Test programs run under Wine through the emulator.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DPLIMORA_WINDOWS_CHECK=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLIMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLIMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLIMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PLIMORA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLIMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry the C and C++ runtimes, so nothing needs to sit beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(PLIMORA_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT PLIMORA_WINE)
  find_program(PLIMORA_WINE NAMES wine64 wine)
endif()
if(PLIMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLIMORA_WINE})
endif()
