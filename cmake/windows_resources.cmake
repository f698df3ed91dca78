# Windows resources for the programs of a Windows build: the icon (the same
# picture of the effect as the Linux icon), version information from
# project(), and a manifest (per-monitor DPI aware, asInvoker, the Windows
# versions the programs are known to run on). Compiled by mingw-w64's windres.

enable_language(RC)
find_program(TARNEL_CONVERT convert REQUIRED)
# The picture the Linux icons are made of: seed 1 after 3000 frames.
set(TARNEL_ICON_PICTURE "${PROJECT_SOURCE_DIR}/docs/tarnel-render.png"
    CACHE FILEPATH "The picture the Windows programs' icon is made of")

set(tarnel_rc_dir ${CMAKE_BINARY_DIR}/packaging/windows)
set(tarnel_icon ${tarnel_rc_dir}/tarnel.ico)
# Every size Explorer asks for, each scaled from the full picture; -strip
# keeps dates out of the file.
add_custom_command(OUTPUT ${tarnel_icon}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${tarnel_rc_dir}
                   COMMAND ${TARNEL_CONVERT} ${TARNEL_ICON_PICTURE} -strip
                           -define icon:auto-resize=256,64,48,40,32,24,20,16 ${tarnel_icon}
                   DEPENDS ${TARNEL_ICON_PICTURE}
                   COMMENT "Making the Windows icon" VERBATIM)
add_custom_target(tarnel-windows-icon DEPENDS ${tarnel_icon})

set(TARNEL_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(TARNEL_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
if(NOT PROJECT_VERSION_PATCH STREQUAL "")
  set(TARNEL_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(TARNEL_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
endif()

#   tarnel_windows_resources(TARGET FILENAME DESCRIPTION [SCREENSAVER])
# SCREENSAVER adds the string that Windows' Screen Saver Settings lists the
# .scr by: string 1 (IDS_DESCRIPTION).
function(tarnel_windows_resources target filename description)
  set(TARNEL_RC_FILENAME ${filename})
  set(TARNEL_RC_DESCRIPTION ${description})
  get_filename_component(TARNEL_RC_INTERNAL_NAME ${filename} NAME_WE)
  set(TARNEL_RC_ICON ${tarnel_icon})
  set(TARNEL_RC_MANIFEST ${tarnel_rc_dir}/${target}.manifest)
  set(TARNEL_RC_EXTRA "")
  if("SCREENSAVER" IN_LIST ARGN)
    string(CONCAT TARNEL_RC_EXTRA "\nSTRINGTABLE\nBEGIN\n  1 \"${description}\"\nEND\n")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/app.manifest.in ${TARNEL_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/resources.rc.in
                 ${tarnel_rc_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${tarnel_rc_dir}/${target}.rc)
  set_source_files_properties(${tarnel_rc_dir}/${target}.rc TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS "${tarnel_icon};${TARNEL_RC_MANIFEST}")
  add_dependencies(${target} tarnel-windows-icon)
endfunction()

tarnel_windows_resources(tarnel tarnel.exe "Tarnel")
tarnel_windows_resources(tarnel-scr tarnel.scr "Tarnel" SCREENSAVER)
tarnel_windows_resources(tarnel-render tarnel-render.exe "tarnel-render")
