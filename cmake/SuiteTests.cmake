# Registers a test program's tests with CTest one suite at a time: each
# GoogleTest suite (all the tests of one fixture, or of one instantiation of a
# parameterised fixture) runs as one process, so that the cost of starting a
# sanitizer-built program is paid once a suite, not once a test. With
# PER_TEST each test runs as its own process instead (for suites of slow tests
# that start programs, which then run side by side).
#
# The list of suites is read from the program whenever it is built anew
# (--gtest_list_tests), into a file that CTest includes.
#
#   brelt_add_suite_tests(target [PER_TEST] [LABELS l...] [ENVIRONMENT e...]
#                         [UNLABELLED_SUITES suite...] [SLOW_SUITES suite...]
#                         [PREFIX command...])
#
# The LABELS go to every suite but the UNLABELLED_SUITES. SLOW_SUITES carry
# the label "slow" and start first, so that the long ones do not end the run
# alone. PREFIX is a command that runs each entry (an X server of its own,
# say).
function(brelt_add_suite_tests target)
  cmake_parse_arguments(ARG "PER_TEST" "" "LABELS;ENVIRONMENT;UNLABELLED_SUITES;SLOW_SUITES;PREFIX" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(tests_file ${dir}/${target}_suites.cmake)
  set(include_file ${dir}/${target}_include.cmake)
  set(mode SUITE)
  if(ARG_PER_TEST)
    set(mode TEST)
  endif()
  string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
  string(REPLACE ";" "\\;" environment "${ARG_ENVIRONMENT}")
  string(REPLACE ";" "\\;" unlabelled_suites "${ARG_UNLABELLED_SUITES}")
  string(REPLACE ";" "\\;" prefix "${ARG_PREFIX}")
  string(REPLACE ";" "\\;" slow_suites "${ARG_SLOW_SUITES}")
  add_custom_command(OUTPUT ${tests_file}
    COMMAND ${CMAKE_COMMAND}
      -D "PROGRAM=$<TARGET_FILE:${target}>"
      -D "OUT=${tests_file}"
      -D "MODE=${mode}"
      -D "LABELS=${labels}"
      -D "ENVIRONMENT=${environment}"
      -D "UNLABELLED_SUITES=${unlabelled_suites}"
      -D "PREFIX=${prefix}"
      -D "SLOW_SUITES=${slow_suites}"
      -P ${CMAKE_SOURCE_DIR}/cmake/SuiteTestsList.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/SuiteTestsList.cmake
    VERBATIM)
  add_custom_target(${target}_suites ALL DEPENDS ${tests_file})
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
