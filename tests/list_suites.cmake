# Run after a test executable is linked (see orvane_add_test_area): lists its
# tests and writes one ctest entry per suite, "<area>:<Suite>", which runs the
# executable with --gtest_filter=<Suite>.*. One process per suite instead of
# one per test keeps process start-up (sanitizer set-up, the engine's core)
# from dominating the run; a failing entry still names its suite, and its
# output names the failing tests.
#
# The tests of a suite named in SLOW_SUITES get an entry each,
# "<area>:<Suite>.<Test>", with a high COST so ctest starts them first.
#
# Every entry has a TIMEOUT, so that a test that hangs fails in minutes
# instead of running until the CI job's own limit: 300 s for a suite (the
# slowest take well under a minute on a loaded machine), 600 s for a slow
# test, which waits on processes and windows.
#
# TIMEOUT_SCALE multiplies both (a build whose tests run several times
# slower, such as ThreadSanitizer's).
#
# Inputs (-D): TEST_EXECUTABLE, AREA, WORKING_DIRECTORY, ENVIRONMENT,
# SKIP_CODE, TIMEOUT_SCALE, SLOW_SUITES (a list), CTEST_FILE.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
endif()

# Suite lines start in column 0 and end with a dot, maybe followed by a
# comment ("Suite/0.  # TypeParam = int"); test lines are indented.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
if(NOT TIMEOUT_SCALE)
  set(TIMEOUT_SCALE 1)
endif()
math(EXPR suite_timeout "300 * ${TIMEOUT_SCALE}")
math(EXPR slow_timeout "600 * ${TIMEOUT_SCALE}")
function(add_entry name filter cost)
  set(props
    "  WORKING_DIRECTORY \"${WORKING_DIRECTORY}\"\n"
    "  ENVIRONMENT [==[${ENVIRONMENT}]==]\n"
    "  SKIP_RETURN_CODE ${SKIP_CODE}")
  if(cost)
    list(APPEND props "\n  COST ${cost}\n  TIMEOUT ${slow_timeout}")
  else()
    list(APPEND props "\n  TIMEOUT ${suite_timeout}")
  endif()
  string(APPEND out
    "add_test([==[${name}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES\n" ${props} ")\n")
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(out "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.(  #.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    elseif(NOT suite IN_LIST SLOW_SUITES)
      add_entry("${AREA}:${suite}" "${suite}.*" "")
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND suite IN_LIST SLOW_SUITES)
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      add_entry("${AREA}:${suite}.${test}" "${suite}.${test}" 1000)
    endif()
  endif()
endforeach()
if(out STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${out}")
