# The vector kernel files of effect/ and render/, each built with the flags of
# its own level and chosen at run time (common/simd.h). SSE2 needs no flag on
# any x86 build. AVX2 and AVX-512 are built for 64-bit x86 only (32-bit
# Windows keeps SSE2 as its top level); there TARNEL_WIDE_KERNELS is ON, and
# the C++ sees the macro of the same name, so that the dispatchers offer those
# levels only where their files are built. No level enables fused
# multiply-add: the results must match the plain kernels bit for bit.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TARNEL_WIDE_KERNELS ON)
  target_compile_definitions(tarnel_core PUBLIC TARNEL_WIDE_KERNELS)
else()
  set(TARNEL_WIDE_KERNELS OFF)
endif()

# tarnel_kernel_sources(<sse2|avx2|avx512|wasm> sources...) adds kernel files to tarnel_core.
function(tarnel_kernel_sources level)
  if(level STREQUAL "wasm")
    # WebAssembly SIMD kernels go only into the page's SIMD module
    # (web/CMakeLists.txt): the plain module must run without SIMD.
    if(EMSCRIPTEN)
      foreach(source ${ARGN})
        get_filename_component(source ${source} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY TARNEL_WASM_KERNEL_SOURCES ${source})
      endforeach()
    endif()
  elseif(level STREQUAL "sse2")
    target_sources(tarnel_core PRIVATE ${ARGN})
  elseif(TARNEL_WIDE_KERNELS)
    if(level STREQUAL "avx2")
      set(flags -mavx2)
    elseif(level STREQUAL "avx512")
      set(flags -mavx2 -mavx512f -mavx512bw -mavx512dq -mavx512vl)
    else()
      message(FATAL_ERROR "unknown kernel level ${level}")
    endif()
    target_sources(tarnel_core PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY tarnel_core PROPERTIES COMPILE_OPTIONS "${flags}")
  endif()
endfunction()
