# A run that Wine never started (exit code 1, no output, as when it cannot map
# what it needs at start-up) fails, and the runner says it is no test result.
# Arguments: WINE_RUN, PREFIX, PROBE (runner_probe.exe), FAKE_WINE (the
# stand-in loaders' folder).
cmake_policy(VERSION 3.20)

set(ENV{PATH} "${FAKE_WINE}:$ENV{PATH}")
set(ENV{FAKE_WINE_START_FAILURE} 1)
execute_process(COMMAND ${WINE_RUN} --prefix=${PREFIX} ${PROBE} --gtest_filter=Probe.Passes
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "exit ${rc}\n${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "a run that never started passed")
endif()
if(NOT out MATCHES "it never reached its tests")
  message(FATAL_ERROR "the runner did not say that the program never reached its tests")
endif()
