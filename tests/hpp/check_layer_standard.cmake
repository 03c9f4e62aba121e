# vantor.hpp stops with its own #error below C++17 and compiles from C++17 on.
# Arguments: CXX_COMPILER, INCLUDE_DIR, WORK_DIR.
cmake_policy(VERSION 3.20)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(source "${WORK_DIR}/layer.cpp")
file(WRITE "${source}" "#include <vantor.hpp>\nint main() { return 0; }\n")

foreach(mode c++11 c++14)
  execute_process(COMMAND "${CXX_COMPILER}" -std=${mode} -I "${INCLUDE_DIR}" -c "${source}" -o "${WORK_DIR}/${mode}.o"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "vantor.hpp compiled under -std=${mode}")
  endif()
  if(NOT err MATCHES "vantor.hpp needs C\\+\\+17 or later")
    message(FATAL_ERROR "-std=${mode} failed without the header's own reason:\n${err}")
  endif()
  # The #error comes first: nothing else of the header is reported.
  string(REGEX MATCHALL "error:" errors "${err}")
  list(LENGTH errors count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "-std=${mode} gave ${count} errors, not the one #error:\n${err}")
  endif()
endforeach()

foreach(mode c++17 c++20)
  execute_process(COMMAND "${CXX_COMPILER}" -std=${mode} -Wall -Wextra -pedantic -Werror -I "${INCLUDE_DIR}" -c
                          "${source}" -o "${WORK_DIR}/${mode}.o"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vantor.hpp does not compile under -std=${mode}:\n${out}${err}")
  endif()
endforeach()
message(STATUS "vantor.hpp refuses C++11 and C++14 with its #error and compiles under C++17 and C++20")
