# Builds tarnel-render natively into BINARY from the checkout at SOURCE
# (cmake/native_render.cmake): the release configuration, no tests.
foreach(step configure build)
  if(step STREQUAL "configure")
    set(command ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=Release
                -DTARNEL_BUILD_TESTS=OFF)
  else()
    set(command ${CMAKE_COMMAND} --build ${BINARY} --target tarnel-render -j 2)
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the native tarnel-render did not ${step} (${result}) in ${BINARY}")
  endif()
endforeach()
