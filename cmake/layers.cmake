# Each folder is a layer or a program, and its targets see only the headers
# of their own folder and of the layers below (docs/layout.md). The source
# tree's root is on no target's include path: every folder has an include
# directory of its own in the build tree, <build>/layers/<folder>, holding one
# link, <folder>, to the source folder. A target gets a folder's directory by
# linking a target of that folder, so that a file including a header of a
# layer above its own does not compile: the header is not found.
#
#   tarnel_layer_includes(<target> <PUBLIC|PRIVATE|INTERFACE> <folder or file>)
# A file (effect/effect.h) gives a directory that holds that one header.
function(tarnel_layer_includes target scope path)
  string(REPLACE "/" "_" name "${path}")
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC RESULT failed)
  if(failed)
    message(FATAL_ERROR "cannot link ${root}/${path} to the source: ${failed}")
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The effect polls its keys with GetAsyncKeyState, and our Win32 layer
# (platform/win32_layer.cpp) shows its window through a display backend;
# both are answered by what each program names: its keyboard and its backend
# (the table in cmake/programs.cmake). tarnel_effect links the program's
# TARNEL_KEYBOARD, and tarnel_win32 its TARNEL_BACKEND, so that they come
# after the library that calls them when the program is linked.
#
#   tarnel_program(<target> SHELL <target or -> KEYBOARD <target or -> BACKEND <target or ->)
function(tarnel_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHELL;KEYBOARD;BACKEND" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT DEFINED arg_SHELL OR NOT DEFINED arg_KEYBOARD OR NOT DEFINED arg_BACKEND)
    message(FATAL_ERROR "tarnel_program(${target} SHELL ... KEYBOARD ... BACKEND ...)")
  endif()
  if(NOT arg_SHELL STREQUAL "-")
    target_link_libraries(${target} PRIVATE ${arg_SHELL})
  endif()
  foreach(kind KEYBOARD BACKEND)
    if(NOT arg_${kind} STREQUAL "-")
      if(NOT TARGET ${arg_${kind}})
        message(FATAL_ERROR "${target}: no ${kind} target ${arg_${kind}} in this build")
      endif()
      set_property(TARGET ${target} PROPERTY TARNEL_${kind} ${arg_${kind}})
    endif()
  endforeach()
endfunction()
