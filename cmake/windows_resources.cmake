# Windows resources for the programs of a Windows build: the icon (the
# drawing the Linux icons are made of), version information from
# project(), and a manifest (per-monitor DPI aware, asInvoker, the Windows
# versions the programs are known to run on). Compiled by mingw-w64's windres.

enable_language(RC)
find_program(TARNEL_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TARNEL_CONVERT convert REQUIRED)

# The icon is the Linux packages' drawing, rendered by librsvg at each size
# Explorer asks for, as the Linux icons are (a drawing made to read at 16
# pixels, not a picture scaled down), and packed into one .ico by
# ImageMagick; -strip keeps dates out of the file.
set(TARNEL_ICON_SVG "${PROJECT_SOURCE_DIR}/packaging/icons/tarnel.svg"
    CACHE FILEPATH "The drawing the Windows programs' icon is rendered from")
set(tarnel_rc_dir ${CMAKE_BINARY_DIR}/packaging/windows)
set(tarnel_icon ${tarnel_rc_dir}/tarnel.ico)
set(tarnel_icon_sizes 16 20 24 32 40 48 64 256)
set(tarnel_icon_pngs "")
set(tarnel_icon_commands "")
foreach(size ${tarnel_icon_sizes})
  set(png ${tarnel_rc_dir}/icon-${size}.png)
  list(APPEND tarnel_icon_pngs ${png})
  list(APPEND tarnel_icon_commands COMMAND ${TARNEL_RSVG_CONVERT} --width ${size} --height ${size}
                                           --output ${png} ${TARNEL_ICON_SVG})
endforeach()
add_custom_command(OUTPUT ${tarnel_icon}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${tarnel_rc_dir}
                   ${tarnel_icon_commands}
                   COMMAND ${TARNEL_CONVERT} ${tarnel_icon_pngs} -strip ${tarnel_icon}
                   DEPENDS ${TARNEL_ICON_SVG}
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
