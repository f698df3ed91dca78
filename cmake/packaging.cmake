# Install rules and packages. The native build installs the Debian way under
# any prefix (the toy in games/, man pages gzipped, a desktop entry, AppStream
# metainfo and hicolor icons) and CPack makes two .debs of it: tarnel (the toy
# and the screensaver) and tarnel-render (the renderer, which alone needs
# FFmpeg). The Windows builds put the programs, a README.txt and the licence
# side by side and CPack zips them as tarnel-<version>-win32.zip or -win64.zip.
# Included by the top CMakeLists once every program's target exists.

set(TARNEL_PACKAGE_MAINTAINER "The Tarnel developers <tarnel@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "The Tarnel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders made by the install are 0755 whatever the umask of the packager.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

if(WIN32)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen reaction-diffusion visual toy")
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
set(TARNEL_INSTALL_ICONDIR ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

# What goes where. Component toy and the saver's own rules (component saver)
# make the package tarnel; component render makes tarnel-render.
set(TARNEL_PACKAGES tarnel tarnel-render)
set(tarnel_components toy saver)
set(tarnel-render_components render)
set(tarnel_doc_component toy)
set(tarnel-render_doc_component render)

find_program(TARNEL_GZIP gzip REQUIRED)
# Compressed as Debian wants it: best compression, no name or time stamp in
# the header, so the same sources give the same bytes.
function(tarnel_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${TARNEL_GZIP} -9nkf ${source}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}" VERBATIM)
endfunction()

# Stripped as Debian's dh_strip does it: no symbols, and no .comment or .note
# section, which only say which compiler made the file. Runs when the install
# strips (cmake --install --strip, and CPack).
function(tarnel_install_strip component path)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"strip failed on ${path}\")
  endif()
endif()" COMPONENT ${component})
endfunction()

# The release the changelog's newest entry describes: it must be this
# version, and its date is the date of every packaged file.
set(changelog ${packaging_src}/debian/changelog)
find_program(TARNEL_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
execute_process(COMMAND ${TARNEL_PARSECHANGELOG} -l ${changelog} -S Version
                OUTPUT_VARIABLE TARNEL_CHANGELOG_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TARNEL_PARSECHANGELOG} -l ${changelog} -S Timestamp
                OUTPUT_VARIABLE TARNEL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT TARNEL_CHANGELOG_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "packaging/debian/changelog's newest entry is ${TARNEL_CHANGELOG_VERSION}, not"
                  " ${PROJECT_VERSION}: add one before packaging")
endif()
if(NOT TARNEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no date in the newest entry of ${changelog}")
endif()
execute_process(COMMAND date -u -d @${TARNEL_SOURCE_DATE_EPOCH} +%Y-%m-%d
                OUTPUT_VARIABLE TARNEL_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
configure_file(${changelog} ${packaging_out}/changelog COPYONLY)
tarnel_gzip(${packaging_out}/changelog ${packaging_out}/changelog.gz)

# Man pages, with the version filled in. Each program's page lives in that
# program's folder; the saver's belongs to tarnel, which holds the saver.
set(man_pages toy/tarnel.6:toy render_cli/tarnel-render.1:render)
if(TARGET tarnel-saver)
  list(APPEND man_pages saver/tarnel-saver.6:toy)
endif()
set(man_outputs "")
foreach(entry ${man_pages})
  string(REGEX REPLACE ":.*" "" source ${entry})
  string(REGEX REPLACE ".*:" "" component ${entry})
  get_filename_component(page ${source} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/${source} ${packaging_out}/man/${page} @ONLY)
  tarnel_gzip(${packaging_out}/man/${page} ${packaging_out}/man/${page}.gz)
  list(APPEND man_outputs ${packaging_out}/man/${page}.gz)
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${packaging_out}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endforeach()

# The icon: a drawing of the effect, bold enough to read at 16 pixels,
# rendered to each hicolor size by librsvg (whose PNGs carry no time stamp).
find_program(TARNEL_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${packaging_src}/icons/tarnel.svg)
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icon_outputs "")
foreach(size ${icon_sizes})
  set(png ${packaging_out}/icons/${size}/tarnel.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}
                     COMMAND ${TARNEL_RSVG_CONVERT} --width ${size} --height ${size}
                             --output ${png} ${icon_svg}
                     DEPENDS ${icon_svg}
                     COMMENT "Rendering the ${size} px icon" VERBATIM)
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${TARNEL_INSTALL_ICONDIR}/${size}x${size}/apps COMPONENT toy)
endforeach()
install(FILES ${icon_svg} DESTINATION ${TARNEL_INSTALL_ICONDIR}/scalable/apps COMPONENT toy)

# Software centres list the toy from its AppStream metainfo; its release is
# the changelog's.
set(TARNEL_APPSTREAM_ID org.example.tarnel)
configure_file(${packaging_src}/${TARNEL_APPSTREAM_ID}.metainfo.xml.in
               ${packaging_out}/${TARNEL_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${packaging_out}/${TARNEL_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT toy)

add_custom_target(tarnel-package-files ALL
                  DEPENDS ${man_outputs} ${packaging_out}/changelog.gz ${icon_outputs})

install(TARGETS tarnel RUNTIME DESTINATION ${TARNEL_INSTALL_GAMESDIR} COMPONENT toy)
tarnel_install_strip(toy ${TARNEL_INSTALL_GAMESDIR}/$<TARGET_FILE_NAME:tarnel>)
install(TARGETS tarnel-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT render)
tarnel_install_strip(render ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnel-render>)
if(TARGET tarnel-saver)
  # The hack itself and its XML file are installed by the saver's own rules.
  tarnel_install_strip(saver ${TARNEL_XSCREENSAVER_HACKDIR}/$<TARGET_FILE_NAME:tarnel-saver>)
endif()
# The desktop entry names the toy by its installed path, filled in when
# installing.
set(desktop_out ${packaging_out}/install/tarnel.desktop)
install(CODE "set(TARNEL_DESKTOP_IN \"${PROJECT_SOURCE_DIR}/toy/tarnel.desktop\")
set(TARNEL_DESKTOP_OUT \"${desktop_out}\")
set(TARNEL_TOY_RELPATH \"${TARNEL_INSTALL_GAMESDIR}/$<TARGET_FILE_NAME:tarnel>\")"
        COMPONENT toy)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/desktop_entry.cmake COMPONENT toy)
install(FILES ${desktop_out} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT toy)

# Each package's own documentation folder: a short guide, the copyright and
# the changelog.
foreach(package ${TARNEL_PACKAGES})
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${packaging_src}/debian/copyright ${packaging_out}/changelog.gz
          DESTINATION ${docdir} COMPONENT ${${package}_doc_component})
  install(FILES ${packaging_src}/debian/${package}.README RENAME README
          DESTINATION ${docdir} COMPONENT ${${package}_doc_component})
endforeach()

# Two packages from one build: each holds its own components, and
# dpkg-shlibdeps gives each only the libraries its own programs link.
set(CPACK_GENERATOR DEB)
# CPack writes each value into CPackConfig.cmake between double quotes and
# reads it back as CMake code: unescaped, the quotes of a description end
# the string early and what they held comes back as a list (";Tarnel;").
# Escaped, every field reads back as its source text.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL "")
foreach(package ${TARNEL_PACKAGES})
  string(TOUPPER ${package} group)
  foreach(component ${${package}_components})
    string(TOUPPER ${component} upper)
    set(CPACK_COMPONENT_${upper}_GROUP ${package})
    list(APPEND CPACK_COMPONENTS_ALL ${component})
  endforeach()
  set(CPACK_DEBIAN_${group}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${group}_FILE_NAME DEB-DEFAULT)
  # The description files are wrapped by hand (dpkg shows the lines as they
  # are); their first line is the synopsis.
  file(READ ${packaging_src}/debian/${package}.description description)
  string(STRIP "${description}" description)
  set(CPACK_DEBIAN_${group}_DESCRIPTION "${description}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${packaging_src}/debian/${package}.description)
endforeach()
set(CPACK_DEBIAN_TARNEL_PACKAGE_SECTION games)
set(CPACK_DEBIAN_TARNEL_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_TARNEL-RENDER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every file gets the changelog's date, unless the packager chose one, as
# dpkg-buildpackage does.
set(CPACK_PROJECT_CONFIG_FILE ${packaging_out}/cpack_project.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
     "  set(ENV{SOURCE_DATE_EPOCH} ${TARNEL_SOURCE_DATE_EPOCH})\n"
     "endif()\n")
# Each .deb's ar members as dpkg-deb writes them, whatever the umask.
set(CPACK_TARNEL_AR ${CMAKE_AR})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_members.cmake)
include(CPack)
