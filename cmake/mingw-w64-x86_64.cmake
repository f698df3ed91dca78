# A 64-bit build of the Windows programs (Debian's g++-mingw-w64-x86-64): the
# same sources against the same Win32 API, for machines whose Wine can only
# run 64-bit code.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARNEL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# 64-bit Windows only promises a 16-byte aligned stack, and GCC may spill
# AVX registers with aligned moves that assume 32: have the assembler encode
# every aligned vector move as its unaligned form.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
