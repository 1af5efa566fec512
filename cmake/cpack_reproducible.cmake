# Read by cpack as it starts (CPACK_PROJECT_CONFIG_FILE): the time that the
# package gives its files and its archive members is the time of the last
# commit of the checkout it was built from, unless SOURCE_DATE_EPOCH already
# names one. The same commit then gives the same package, wherever and
# whenever it is built. Outside a git checkout the time is cpack's own.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_BRINDLECAST_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
