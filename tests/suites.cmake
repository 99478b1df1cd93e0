# Writes the ctest file that runs the test binary one suite per process.
#
#   cmake -D TEST_EXECUTABLE=<binary> -D CTEST_FILE=<file> -D SUITE_TIMEOUT=<s> -P suites.cmake
#
# Run after each link of the binary. A test process spends a good part of a
# short test starting (relocating, the sanitizers' set-up and leak check, the
# shop template opened), so each suite's tests share one process, and the
# suites run side by side. Each ctest test is named after its suite and runs
# --gtest_filter=<suite>.*; gtest still reports each test by name.
cmake_minimum_required(VERSION 3.25)

foreach(var TEST_EXECUTABLE CTEST_FILE SUITE_TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "suites.cmake needs -D ${var}=...")
  endif()
endforeach()

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                RESULT_VARIABLE listed OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err TIMEOUT 60)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}${listing_err}")
endif()

# A suite's line starts in the first column and ends with "." (a typed
# suite's line adds "  # TypeParam = ..."); its tests' lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND body "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${SUITE_TIMEOUT})\n")
  endif()
endforeach()
if(body STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} listed no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}.tmp" "${body}")
file(RENAME "${CTEST_FILE}.tmp" "${CTEST_FILE}")
