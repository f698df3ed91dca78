# Install rules and packages. The native build installs the Debian way under
# any prefix (the toy in games/, man pages gzipped, a desktop entry and
# hicolor icons) and CPack makes tarnel_<version>_<arch>.deb of it; the
# Windows builds put the programs, a README.txt and the licence side by side
# and CPack zips them as tarnel-<version>-win32.zip or -win64.zip.
# Included by the top CMakeLists once every program's target exists.

set(TARNEL_PACKAGE_MAINTAINER "The Tarnel developers <tarnel@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "The Tarnel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen reaction-diffusion visual toy")
# Wrapped by hand: dpkg shows the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION [[
Tarnel runs a Gray-Scott reaction-diffusion simulation on a 256 x 256 grid
and shows it over the whole screen, coloured, blended with the previous
frame and given a green zoom glow. Letter keys choose one of 17 parameter
presets, P brings fresh noise and Escape quits.

The package also holds tarnel-render, which runs the same effect without a
window and writes the final picture as a PNG, or the raw surface and fields,
frame-exact and reproducible from a seed and a key schedule.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders made by the install are 0755 whatever the umask of the packager.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(TARNEL_ZIP_SUFFIX win32)
    set(TARNEL_ZIP_ARCH 32-bit)
  else()
    set(TARNEL_ZIP_SUFFIX win64)
    set(TARNEL_ZIP_ARCH 64-bit)
  endif()
  # Windows users open these in Notepad: CRLF line ends.
  set(zip_text ${PROJECT_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${zip_text}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${zip_text}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

  install(TARGETS tarnel tarnel-render RUNTIME DESTINATION .)
  if(TARGET tarnel-scr)
    install(TARGETS tarnel-scr RUNTIME DESTINATION .)
  endif()
  install(FILES ${zip_text}/README.txt ${zip_text}/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarnel-${PROJECT_VERSION}-${TARNEL_ZIP_SUFFIX})
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
# Debian's places; relative, so that any --prefix works.
set(TARNEL_INSTALL_GAMESDIR games CACHE STRING "Where the toy goes, under the prefix")
set(TARNEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnel)
set(TARNEL_INSTALL_ICONDIR ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

find_program(TARNEL_GZIP gzip REQUIRED)
# Compressed as Debian wants it: best compression, no name or time stamp in
# the header, so the same sources give the same bytes.
function(tarnel_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${TARNEL_GZIP} -9nkf ${source}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}" VERBATIM)
endfunction()

# Man pages, with the version filled in.
# Each program's page lives in that program's folder.
set(man_pages toy/tarnel.6 render_cli/tarnel-render.1)
if(TARGET tarnel-saver)
  list(APPEND man_pages saver/tarnel-saver.6)
endif()
set(man_outputs "")
foreach(source ${man_pages})
  get_filename_component(page ${source} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/${source} ${packaging_out}/man/${page} @ONLY)
  tarnel_gzip(${packaging_out}/man/${page} ${packaging_out}/man/${page}.gz)
  list(APPEND man_outputs ${packaging_out}/man/${page}.gz)
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${packaging_out}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The changelog: its newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tarnel \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/debian/changelog does not start with an entry for ${PROJECT_VERSION}:"
                  " add one before packaging")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${packaging_out}/changelog COPYONLY)
tarnel_gzip(${packaging_out}/changelog ${packaging_out}/changelog.gz)

# The icon is the effect itself: the picture of the README (seed 1, 3000
# frames), rendered by the freshly built tarnel-render and scaled down by
# ImageMagick for the smaller sizes.
find_program(TARNEL_CONVERT convert REQUIRED)
set(icon_sizes 16 22 24 32 48 64 128)
set(icon_dir ${packaging_out}/icons)
set(icon_commands "")
set(icon_outputs ${icon_dir}/256/tarnel.png)
foreach(size ${icon_sizes})
  list(APPEND icon_outputs ${icon_dir}/${size}/tarnel.png)
  list(APPEND icon_commands
       COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/${size}
       COMMAND ${TARNEL_CONVERT} ${icon_dir}/256/tarnel.png -resize ${size}x${size} -strip
               PNG24:${icon_dir}/${size}/tarnel.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/256
                   COMMAND tarnel-render --seed 1 --frames 3000 --png ${icon_dir}/256/tarnel.png
                   ${icon_commands}
                   DEPENDS tarnel-render
                   COMMENT "Rendering the icons" VERBATIM)
add_custom_target(tarnel-package-files ALL
                  DEPENDS ${man_outputs} ${packaging_out}/changelog.gz ${icon_outputs})
foreach(size ${icon_sizes} 256)
  install(FILES ${icon_dir}/${size}/tarnel.png
          DESTINATION ${TARNEL_INSTALL_ICONDIR}/${size}x${size}/apps)
endforeach()

install(TARGETS tarnel RUNTIME DESTINATION ${TARNEL_INSTALL_GAMESDIR})
install(TARGETS tarnel-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The hack itself and its XML file are installed by the saver's own rules.
install(FILES ${PROJECT_SOURCE_DIR}/toy/tarnel.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${packaging_out}/changelog.gz
        DESTINATION ${TARNEL_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME tarnel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies as dpkg-shlibdeps finds them in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
