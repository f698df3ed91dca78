# The 32-bit Windows programs, cross-compiled with Debian's g++-mingw-w64-i686.
# The top CMakeLists adds -msse2 -mfpmath=sse for this pointer size, so the
# arithmetic is the same IEEE double as on x86-64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARNEL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
