# Which shell, keyboard and display backend each program links: decided
# here and nowhere else (docs/layout.md shows the same table).
#
#   shell     the window: entry, window procedure, paint cycle (shell/)
#   keyboard  what answers the effect's GetAsyncKeyState:
#               tarnel_win32          our Win32 layer: the keys its window got
#               tarnel_keys_scripted  only what the program scripts (replay/)
#               tarnel_keys_system    Windows' own, the real keyboard (effect/)
#   backend   what our Win32 layer draws and reads keys through (platform/);
#             on Windows the system is the Win32 layer, and there is none
#
# A program that links our Win32 layer gets its keyboard: the layer defines
# GetAsyncKeyState, so no other keyboard can be linked beside it.
#
# build: posix (Linux and the like), windows (mingw-w64), web (Emscripten).
#
# program          build    shell              keyboard              backend
set(TARNEL_PROGRAMS
  "tarnel          posix    tarnel_shell       tarnel_win32          tarnel_backend_sdl"
  "tarnel          windows  tarnel_shell       tarnel_keys_system    -"
  "tarnel-saver    posix    tarnel_shell       tarnel_win32          tarnel_backend_x11"
  "tarnel-scr      windows  tarnel_shell       tarnel_keys_scripted  -"
  "tarnel_web      web      tarnel_shell       tarnel_win32          tarnel_backend_web"
  "tarnel_web_simd web      tarnel_shell_simd  tarnel_win32          tarnel_backend_web"
  "tarnel-render   posix    -                  tarnel_keys_scripted  -"
  "tarnel-render   windows  -                  tarnel_keys_scripted  -"
  "tarnel-bench    posix    -                  tarnel_keys_scripted  -"
  "link_length     posix    -                  tarnel_keys_scripted  -")
# The test programs name theirs beside their sources, with the same
# tarnel_program() (cmake/layers.cmake).

if(EMSCRIPTEN)
  set(tarnel_build web)
elseif(WIN32)
  set(tarnel_build windows)
else()
  set(tarnel_build posix)
endif()
foreach(row IN LISTS TARNEL_PROGRAMS)
  string(REGEX REPLACE " +" ";" row "${row}")
  list(GET row 0 program)
  list(GET row 1 build)
  list(GET row 2 shell)
  list(GET row 3 keyboard)
  list(GET row 4 backend)
  # A program this build leaves out (no Google Benchmark, say) has no target.
  if(build STREQUAL tarnel_build AND TARGET ${program})
    tarnel_program(${program} SHELL ${shell} KEYBOARD ${keyboard} BACKEND ${backend})
  endif()
endforeach()
