# Runs zvcrypt_ct_check under memcheck. EXPECT=clean: no error may be reported and the program
# must succeed. EXPECT=report: memcheck must report a use of an uninitialised value.
#   cmake -DVALGRIND=... -DPROGRAM=... -DMODE=clean|leak -DEXPECT=clean|report -P valgrind_check.cmake
if(NOT VALGRIND)
  message(FATAL_ERROR "valgrind is not installed (package valgrind in .ci/packages)")
endif()
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=99 --exit-on-first-error=no ${PROGRAM} ${MODE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE report
  TIMEOUT 600)
if(EXPECT STREQUAL "clean")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "memcheck reported secret-dependent branches or addresses (status ${status}):\n${report}")
  endif()
else()
  if(NOT status EQUAL 99 OR NOT report MATCHES "uninitialised")
    message(FATAL_ERROR "memcheck did not report the table lookup by a secret index (status ${status}):\n${report}")
  endif()
endif()
message(STATUS "memcheck ${MODE}: status ${status} as expected ${output}")
