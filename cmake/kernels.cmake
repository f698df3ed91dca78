# The vector kernel files of effect/ and render/, one per layer and level,
# each built with the flags of its own level and chosen at run time
# (common/simd.h). SSE2 needs no flag on
# any x86 build. AVX2 and AVX-512 are built for 64-bit x86 only (32-bit
# Windows keeps SSE2 as its top level); there TARNEL_WIDE_KERNELS is ON, and
# the C++ sees the macro of the same name (common/CMakeLists.txt), so that
# the dispatchers offer those levels only where their files are built. No
# level enables fused multiply-add: the results must match the plain kernels
# bit for bit.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TARNEL_WIDE_KERNELS ON)
else()
  set(TARNEL_WIDE_KERNELS OFF)
endif()

# The vector levels, as the kernel files' names end (render/kernels_sse2.cpp,
# ...), in the order of common/simd.h's TARNEL_SIMD_LEVELS. Where each is
# built and with which flags: tarnel_kernel_sources below.
set(TARNEL_KERNEL_LEVELS sse2 avx2 avx512 wasm)

# tarnel_kernel_sources(<target> <level> sources...) adds kernel files of one
# level to a layer's library, with that level's flags, where it is built.
function(tarnel_kernel_sources target level)
  if(level STREQUAL "wasm")
    # WebAssembly SIMD kernels go only into the page's SIMD module (see
    # tarnel_wasm_simd_twins below): the plain module must run without SIMD.
    if(EMSCRIPTEN)
      foreach(source ${ARGN})
        get_filename_component(source ${source} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY TARNEL_WASM_KERNEL_SOURCES_${target} ${source})
      endforeach()
    endif()
  elseif(level STREQUAL "sse2")
    target_sources(${target} PRIVATE ${ARGN})
  elseif(TARNEL_WIDE_KERNELS)
    if(level STREQUAL "avx2")
      set(flags -mavx2)
    elseif(level STREQUAL "avx512")
      set(flags -mavx2 -mavx512f -mavx512bw -mavx512dq -mavx512vl)
    else()
      message(FATAL_ERROR "unknown kernel level ${level}")
    endif()
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${flags}")
  endif()
endfunction()

# tarnel_kernel_levels(<target> <stem>) adds <stem>_<level>.cpp of every
# level: a layer's tables, one file per level (render/kernels_sse2.cpp, ...).
function(tarnel_kernel_levels target stem)
  foreach(level IN LISTS TARNEL_KERNEL_LEVELS)
    tarnel_kernel_sources(${target} ${level} ${stem}_${level}.cpp)
  endforeach()
endfunction()

# The page is built twice (web/CMakeLists.txt): a module with the WebAssembly
# SIMD kernels and a plain one for browsers without SIMD, which must hold no
# SIMD instruction at all. The layers whose code depends on the kernel set
# (common's level choice, render's and effect's dispatchers and kernels, and
# the shell, which links the effect) are built a second time for the SIMD
# module, as <target>_simd: the same sources, usage requirements and links
# (each other's twins in place of each other), the wasm kernel files and
# TARNEL_BUILD_WASM_SIMD_KERNELS.
#   tarnel_wasm_simd_twins(<target>...)  (lower layers first)
function(tarnel_wasm_simd_twins)
  set(properties INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                 INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS
                 LINK_LIBRARIES INTERFACE_LINK_LIBRARIES LINK_OPTIONS INTERFACE_LINK_OPTIONS)
  foreach(target IN LISTS ARGN)
    set(twin ${target}_simd)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    list(TRANSFORM sources PREPEND ${dir}/ REGEX "^[^/]")
    get_property(wasm GLOBAL PROPERTY TARNEL_WASM_KERNEL_SOURCES_${target})
    add_library(${twin} STATIC ${sources} ${wasm})
    foreach(property IN LISTS properties)
      get_target_property(value ${target} ${property})
      if(NOT value)
        set(value "")
      endif()
      foreach(other IN LISTS ARGN)
        list(TRANSFORM value REPLACE "^${other}$" "${other}_simd")
        list(TRANSFORM value REPLACE "^\\$<LINK_ONLY:${other}>$" "$<LINK_ONLY:${other}_simd>")
      endforeach()
      set_property(TARGET ${twin} PROPERTY ${property} "${value}")
    endforeach()
    target_compile_definitions(${twin} PUBLIC TARNEL_BUILD_WASM_SIMD_KERNELS)
    if(wasm)
      set_source_files_properties(${wasm} TARGET_DIRECTORY ${twin} PROPERTIES COMPILE_OPTIONS -msimd128)
    endif()
  endforeach()
endfunction()
