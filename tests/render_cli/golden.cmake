# Runs tarnel-render with ARGS, writing OUTPUT (surface or fields) to a file,
# and compares the file's SHA-256 with EXPECTED.
#   cmake -DRENDER=... -DARGS="..." -DOUTPUT=surface -DEXPECTED=<sha256> -DWORK=<dir> -P golden.cmake
separate_arguments(arg_list UNIX_COMMAND "${ARGS}")
file(MAKE_DIRECTORY "${WORK}")
# A name of this run's own (CMake seeds RANDOM from the system's random
# source): two runs of the suite in one build folder never share the file.
string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef tag)
set(out "${WORK}/golden-${tag}.bin")
file(REMOVE "${out}")
execute_process(COMMAND "${RENDER}" ${arg_list} --${OUTPUT} "${out}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarnel-render ${ARGS} exited with ${rc}")
endif()
file(SHA256 "${out}" actual)
file(REMOVE "${out}")
if(NOT actual STREQUAL EXPECTED)
  message(FATAL_ERROR "tarnel-render ${ARGS}: ${OUTPUT} hash ${actual}, expected ${EXPECTED}")
endif()
