# The page's and the Windows programs' tests compare their pictures with the
# Linux tarnel-render. A cross build cannot build it itself, so it comes from
# TARNEL_NATIVE_RENDER when that is given (scripts/test.sh gives the release
# build's, which it has just built and tested), and otherwise from a native
# build of this same checkout inside this build folder, made by the fixture
# test native_render.build before the first test that needs it. Never from
# another build tree at a guessed path: a stale or missing one there would
# compare with the wrong picture or fail for a reason nobody sees.
#
#   tarnel_native_render(<variable>)
# sets <variable> to the program's path and TARNEL_NATIVE_RENDER_FIXTURE to
# the fixture its tests must require ("" when the path was given).
set(TARNEL_NATIVE_RENDER "" CACHE FILEPATH
    "A Linux tarnel-render of this checkout for the cross builds' tests (empty: they build their own)")
function(tarnel_native_render variable)
  if(TARNEL_NATIVE_RENDER)
    set(${variable} ${TARNEL_NATIVE_RENDER} PARENT_SCOPE)
    set(TARNEL_NATIVE_RENDER_FIXTURE "" PARENT_SCOPE)
    return()
  endif()
  set(native ${CMAKE_BINARY_DIR}/native)
  if(NOT TEST native_render.build)
    # The compilers of the machine, not the cross build's: the nested
    # configure gets no toolchain file and a clean environment for it.
    add_test(NAME native_render.build
             COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=EMCC_CFLAGS
                     ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${native}
                     -P ${PROJECT_SOURCE_DIR}/cmake/native_render_build.cmake)
    set_tests_properties(native_render.build PROPERTIES FIXTURES_SETUP native_render TIMEOUT 1200)
  endif()
  set(${variable} ${native}/render_cli/tarnel-render PARENT_SCOPE)
  set(TARNEL_NATIVE_RENDER_FIXTURE native_render PARENT_SCOPE)
endfunction()
