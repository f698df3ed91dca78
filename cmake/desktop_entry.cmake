# Run when installing (install(SCRIPT)): writes the desktop entry with Exec
# set to the toy's installed path, which is known only now. CPack installs
# under /usr; cmake --install under any --prefix.
#   TARNEL_DESKTOP_IN, TARNEL_DESKTOP_OUT: the entry, and where to write it
#   TARNEL_TOY_RELPATH: the toy under the prefix, e.g. games/tarnel
set(exec "${CMAKE_INSTALL_PREFIX}/${TARNEL_TOY_RELPATH}")
if(exec MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the install prefix holds a control character: no desktop entry can start"
                      " the toy there")
endif()
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  # Reserved characters: the whole argument in double quotes, with ", `, $
  # and \ escaped by a backslash...
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  # ...and every backslash doubled once more, since Exec is a string value.
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" TARNEL_TOY_EXEC "${exec}")
configure_file(${TARNEL_DESKTOP_IN} ${TARNEL_DESKTOP_OUT} @ONLY)
