# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE).
#
# CPack stamps every member of the .deb and every file in it with
# SOURCE_DATE_EPOCH when it is set, and with the clock otherwise. Unless the
# caller sets it, it is the time of the commit that the sources are checked
# out at, so that two builds of one commit give the same bytes. Sources
# outside git (an unpacked tarball) leave the clock's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_VANTROSA_GIT)
  execute_process(
    COMMAND "${CPACK_VANTROSA_GIT}" -C "${CPACK_VANTROSA_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE vantrosa_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE vantrosa_git_failed ERROR_QUIET)
  if(NOT vantrosa_git_failed AND vantrosa_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${vantrosa_commit_time}")
  endif()
endif()
