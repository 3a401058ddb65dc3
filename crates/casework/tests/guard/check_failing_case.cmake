# Runs the guard copy of a unit-test program and checks that it fails with status 101 and
# names the case that fails on purpose, as a failed case in its listing and in its summary.
# -DPROGRAM=<path> [-DLAUNCHER=<emulator;args>]
execute_process(COMMAND ${LAUNCHER} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
set(name "guard::this_case_fails_on_purpose")
if(NOT status STREQUAL "101")
  message(FATAL_ERROR "expected exit status 101, got '${status}'\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(FIND "${out}" "test ${name} ... FAILED" listed)
string(FIND "${out}" "---- ${name} stdout ----" reported)
if(listed EQUAL -1 OR reported EQUAL -1)
  message(FATAL_ERROR "the output does not name ${name} as failed\nstdout:\n${out}\nstderr:\n${err}")
endif()
message(STATUS "status 101, ${name} named")
