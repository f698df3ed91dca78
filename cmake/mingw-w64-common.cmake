# Shared part of the mingw-w64 toolchain files; TARNEL_MINGW_TRIPLE names the
# target (i686-w64-mingw32 or x86_64-w64-mingw32). Debian's cross compilers
# come in a win32 and a posix thread model: the programs are single-threaded,
# so the win32 one is used and nothing needs winpthreads.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_CXX_COMPILER NAMES ${TARNEL_MINGW_TRIPLE}-g++-win32 ${TARNEL_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TARNEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing but system DLLs at run time: libgcc and the C++ runtime are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
