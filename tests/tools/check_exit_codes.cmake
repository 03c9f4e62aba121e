# Reads the exit-code table from `vantor --help`, checks that every command's
# help shows the same table, then runs one row per case and compares its exit
# code with the code the table gives for the case's outcome. A failure must
# give its reason on stderr. Arguments: WINE_RUN, WINEPREFIX, TOOL, WORK_DIR.
cmake_policy(VERSION 3.20)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/dir" "${WORK_DIR}/plugins" "${WORK_DIR}/no_plugins")
file(WRITE "${WORK_DIR}/plain.ini" "[A]\nb=1\nt=text\n")
file(TOUCH "${WORK_DIR}/plugins/one.zxt")
file(WRITE "${WORK_DIR}/dir/x.ini" "")

# Runs the tool with the "|"-separated arguments; sets rc, out, err.
macro(run_tool joined)
  string(REPLACE "|" ";" args "${joined}")
  execute_process(COMMAND ${WINE_RUN} --prefix=${WINEPREFIX} ${TOOL} ${args}
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
endmacro()

# The table: "exit codes:" and then lines "  N  meaning".
function(exit_table text result)
  string(FIND "${text}" "exit codes:\n" at)
  if(at EQUAL -1)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" ${at} -1 tail)
  string(REGEX MATCHALL "\n  [0-9]  [^\n]+" rows "${tail}")
  set(${result} "${rows}" PARENT_SCOPE)
endfunction()

run_tool("--help")
exit_table("${out}" table)
if(table STREQUAL "")
  message(FATAL_ERROR "vantor --help shows no exit-code table:\n${out}")
endif()
# Outcome names of the cases below, each a phrase of the table.
set(outcomes "done=done" "refused=the library refused or found nothing" "usage=a bad command line"
             "file=a file missing or not writable")
foreach(pair IN LISTS outcomes)
  string(FIND "${pair}" "=" equals)
  string(SUBSTRING "${pair}" 0 ${equals} outcome)
  math(EXPR rest "${equals} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 phrase)
  string(REGEX MATCH "\n  ([0-9])  ${phrase}" row "${table}")
  if(NOT row)
    message(FATAL_ERROR "the help's table has no row for '${phrase}':${table}")
  endif()
  set(code_${outcome} "${CMAKE_MATCH_1}")
endforeach()

set(failures "")
foreach(help "help|demo" "help|profile" "help|profile|get" "help|profile|set" "help|profile|delete"
             "help|profile|sections" "help|profile|keys" "help|profile|where" "help|profile|scramble"
             "help|profile|unscramble" "help|plugins" "help|addr" "help|service" "help|version")
  run_tool("${help}")
  exit_table("${out}" other)
  if(NOT other STREQUAL table)
    string(APPEND failures "vantor ${help} shows another exit-code table:${other}\n")
  endif()
endforeach()

set(cases
  "done|--help" "done|--version" "done|-V" "done|version" "done|help|profile|get"
  "done|profile|get|A|b|--file|plain.ini" "done|profile|get|A|b|--int|--file|plain.ini"
  "done|profile|set|A|c|2|--file|plain.ini" "done|profile|keys|A|--file|plain.ini"
  "done|profile|sections|--file|plain.ini" "done|plugins|all|plugins" "done|addr|10.0.0.1"
  "done|service|snmp|udp"
  "refused|profile|get|A|nokey|--file|plain.ini" "refused|profile|get|A|t|--int|--file|plain.ini"
  "refused|profile|keys|Nope|--file|plain.ini" "refused|profile|delete|A|nokey|--file|plain.ini"
  "refused|plugins|12|no_plugins" "refused|service|nosuchservice|udp"
  "refused|addr|10.0.0.1|--service|snmp|--socket|stream" "refused|profile|unscramble|plain.ini|out.ini"
  "usage|frob" "usage|profile" "usage|profile|get|A" "usage|plugins|twelve" "usage|addr|1.2.3.400"
  "usage|profile|set|A|b|x|--int|--file|plain.ini" "usage|demo|extra" "usage|--version|extra"
  "usage|version|extra" "usage|addr|10.0.0.1|--port|1|--port|2"
  "usage|profile|scramble|plain.ini|s.ini"
  "file|profile|get|A|b|--file|nowhere.ini" "file|profile|set|A|b|c|--file|dir"
  "file|profile|scramble|--variant|0x0200|nowhere.ini|s.ini" "file|profile|scramble|--variant|0x0200|plain.ini|dir"
  "file|plugins|12|nowhere")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} outcome)
  math(EXPR rest "${bar} + 1")
  string(SUBSTRING "${case}" ${rest} -1 joined)
  run_tool("${joined}")
  string(REPLACE "|" " " shown "${joined}")
  if(NOT rc STREQUAL "${code_${outcome}}")
    string(APPEND failures "vantor ${shown}: exit code ${rc}, the help gives ${code_${outcome}} for ${outcome}\n${err}")
  elseif(NOT outcome STREQUAL "done" AND err STREQUAL "")
    string(APPEND failures "vantor ${shown}: exit code ${rc} without a reason on stderr\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH cases count)
message(STATUS "${count} cases exit with the codes of the help's table")
