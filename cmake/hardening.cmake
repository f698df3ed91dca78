# The distribution's hardening for the Linux programs we ship: stack
# protector, fortified libc calls, read-only relocations bound at start-up.
# The flags come from dpkg-buildflags, as a Debian package build would get
# them. Only the hardening changes: -O2 and the floating-point options stay
# ours, since the picture must keep its bits. Included before any target.
option(TARNEL_HARDENING "Build with dpkg-buildflags' hardening flags (Release, GCC, Linux)" ON)

if(NOT TARNEL_HARDENING OR WIN32 OR EMSCRIPTEN OR TARNEL_SANITIZE
   OR NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()
find_program(TARNEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TARNEL_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: building without the distribution's hardening flags")
  return()
endif()

set(tarnel_hardening_compile "")
set(tarnel_hardening_link "")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${TARNEL_DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${rc})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  foreach(flag IN LISTS flags)
    # Optimisation is the project's choice, debug information would only be
    # stripped again, and the file name maps are made below from paths that
    # may hold spaces.
    if(flag MATCHES "^-O" OR flag MATCHES "^-g" OR flag MATCHES "^-f(file|debug|macro)-prefix-map=")
      continue()
    endif()
    if(kind STREQUAL "LDFLAGS")
      list(APPEND tarnel_hardening_link ${flag})
    else()
      list(APPEND tarnel_hardening_compile ${flag})
    endif()
  endforeach()
endforeach()
# Where a tree is checked out and built leaves no trace in the binaries, so
# that two builds of one commit give the same bytes. GCC uses the last
# matching map: the build folder, inside the source folder or not, wins.
list(APPEND tarnel_hardening_compile "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
            "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
list(REMOVE_DUPLICATES tarnel_hardening_compile)
add_compile_options(${tarnel_hardening_compile})
add_link_options(${tarnel_hardening_link})
message(STATUS "Hardening: ${tarnel_hardening_compile} ${tarnel_hardening_link}")
