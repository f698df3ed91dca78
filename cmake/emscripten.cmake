# The page: Debian's Emscripten (package emscripten), which works offline.
#   cmake --preset web
#
# Debian ships Emscripten's system libraries prebuilt in a frozen cache under
# /usr/share/emscripten/cache, so nothing is built into it or fetched.
#
# Emscripten runs node for its JavaScript passes, and those need acorn, which
# Debian installs under /usr/share/nodejs: Debian's node looks there by
# itself, another node (such as a newer one from elsewhere) does not, so every
# compile and link gets NODE_PATH pointing there.
set(TARNEL_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Emscripten's installation")
set(TARNEL_NODE_PATH /usr/share/nodejs CACHE PATH "Where Debian installs node's modules")
set(EMSCRIPTEN_ROOT_PATH ${TARNEL_EMSCRIPTEN_ROOT})

set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${TARNEL_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${TARNEL_NODE_PATH})

# Programs built for node (the kernel tests) run in node. Node's own fetch
# cannot load a local .wasm file, and this Emscripten's loader would try it.
find_program(TARNEL_NODE node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNEL_NODE} --no-experimental-fetch)

include(${TARNEL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
