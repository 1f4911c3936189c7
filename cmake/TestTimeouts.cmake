# TestTimeouts.cmake - every CTest test has a time limit.
#
# A test that hangs fails in its own time instead of holding a whole CI run
# until the runner's limit. Each test sets a TIMEOUT suited to it
# (gtest_discover_tests(... PROPERTIES TIMEOUT n), set_tests_properties for
# add_test). Behind that:
#   - the build tree's DartConfiguration.tcl gives ctest a default limit,
#     ADDP_DEFAULT_TEST_TIMEOUT, for any test that has none (a test's own
#     TIMEOUT and ctest --timeout win over it), the GoogleTest cases that
#     ctest discovers when it runs included;
#   - the test every_test_has_a_timeout lists every test ctest knows,
#     discovered cases included, and fails naming each one without a
#     TIMEOUT of its own.
set(ADDP_DEFAULT_TEST_TIMEOUT 300 CACHE STRING "ctest's time limit, in seconds, for a test without a TIMEOUT")

function(addp_test_timeouts)
  file(WRITE "${CMAKE_BINARY_DIR}/DartConfiguration.tcl"
    "# Made by cmake/TestTimeouts.cmake: the time limit of a test without a TIMEOUT.\n"
    "TimeOut: ${ADDP_DEFAULT_TEST_TIMEOUT}\n")
  add_test(NAME every_test_has_a_timeout
    COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DSCRATCH=${CMAKE_BINARY_DIR}/test-timeouts -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckTestTimeouts.cmake)
  set_tests_properties(every_test_has_a_timeout PROPERTIES TIMEOUT 120)
endfunction()
