# The format check passes the tree's own files and names a file of the tree
# that is not laid out as .clang-format says. Arguments: CHECK (the script),
# WORK_DIR (inside the source tree, so the root's .clang-format applies),
# GOOD (a tracked file).
cmake_policy(VERSION 3.20)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(bad "${WORK_DIR}/misformatted.cpp")
file(WRITE "${bad}" "int  Twice( int x ){return x*2;}\n")
set(failures "")

execute_process(COMMAND bash ${CHECK} ${GOOD} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(APPEND failures "a formatted file failed (${rc}): ${err}\n")
endif()
execute_process(COMMAND bash ${CHECK} ${GOOD} ${bad} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  string(APPEND failures "a misformatted file gave ${rc}, not 1\n")
endif()
if(NOT err MATCHES "\n  [^\n]*misformatted\\.cpp\n")
  string(APPEND failures "the misformatted file is not named: ${err}\n")
endif()
if(err MATCHES "vantor\\.h")
  string(APPEND failures "the formatted file is named too: ${err}\n")
endif()
file(REMOVE "${bad}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
