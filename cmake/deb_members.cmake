# Run by CPack once it has made the .debs (CPACK_POST_BUILD_SCRIPTS). CPack's
# ar writer gives each member the mode of the packager's umask; written again
# by ar in deterministic mode, every member is 0644, owned by 0/0, dated 0,
# in the same order (debian-binary, control, data), so that the same sources
# give the same bytes whoever packages them.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(dir "${deb}.members")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${CPACK_TARNEL_AR}" t "${deb}"
                  OUTPUT_VARIABLE members RESULT_VARIABLE rc_list)
  execute_process(COMMAND "${CPACK_TARNEL_AR}" x "${deb}"
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc_extract)
  string(STRIP "${members}" members)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND "${CPACK_TARNEL_AR}" rcSD "${deb}.new" ${members}
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc_write)
  if(NOT rc_list EQUAL 0 OR NOT rc_extract EQUAL 0 OR NOT rc_write EQUAL 0)
    file(REMOVE "${deb}.new")
    message(FATAL_ERROR "could not rewrite the members of ${deb}")
  endif()
  file(RENAME "${deb}.new" "${deb}")
  file(REMOVE_RECURSE "${dir}")
endforeach()
