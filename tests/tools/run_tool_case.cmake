# Runs vantor.exe under Wine as a user would and judges it by its exit code
# and its two output streams. Arguments: WINE_RUN, WINEPREFIX, TOOL, ARGS
# (separated by "|"), EXIT, and optionally STDOUT and STDERR (regular
# expressions that must match), NOT_STDOUT (one that must not), WORK_DIR
# (created empty and used as the current directory), FILES ("|"-separated
# SOURCE>NAME pairs copied into WORK_DIR first), BEFORE (the arguments of a
# run that must succeed first) and CHECK_FILE with FILE_MATCHES or
# FILE_LACKS (a file of WORK_DIR afterwards, and regular expressions its
# text must or must not match).
string(REPLACE "|" ";" args "${ARGS}")
set(dir "")
if(DEFINED WORK_DIR)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  set(dir WORKING_DIRECTORY "${WORK_DIR}")
  if(DEFINED FILES)
    string(REPLACE "|" ";" files "${FILES}")
    foreach(pair IN LISTS files)
      string(REPLACE ">" ";" parts "${pair}")
      list(GET parts 0 source)
      list(GET parts 1 name)
      configure_file("${source}" "${WORK_DIR}/${name}" COPYONLY)
    endforeach()
  endif()
endif()

if(DEFINED BEFORE)
  string(REPLACE "|" ";" before "${BEFORE}")
  execute_process(COMMAND ${WINE_RUN} --prefix=${WINEPREFIX} ${TOOL} ${before}
    ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "the run before failed (${rc}): vantor ${before}\n${out}${err}")
  endif()
endif()

execute_process(COMMAND ${WINE_RUN} --prefix=${WINEPREFIX} ${TOOL} ${args}
  ${dir}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The tool writes text-mode streams: CR LF on Windows.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
message(STATUS "vantor ${args}\n--- exit code ${rc}\n--- stdout\n${out}--- stderr\n${err}---")

set(failures "")
if(NOT rc STREQUAL "${EXIT}")
  string(APPEND failures "exit code ${rc}, expected ${EXIT}\n")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  string(APPEND failures "stdout does not match: ${STDOUT}\n")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  string(APPEND failures "stderr does not match: ${STDERR}\n")
endif()
if(DEFINED NOT_STDOUT AND out MATCHES "${NOT_STDOUT}")
  string(APPEND failures "stdout matches what it must not: ${NOT_STDOUT}\n")
endif()
# A failure is reported on stderr; a good run writes there only the summary
# or note its case expects.
if(EXIT STREQUAL "0" AND NOT DEFINED STDERR AND NOT err STREQUAL "")
  string(APPEND failures "a successful run wrote to stderr\n")
endif()
if(NOT EXIT STREQUAL "0" AND err STREQUAL "")
  string(APPEND failures "a failed run wrote nothing to stderr\n")
endif()
if(DEFINED CHECK_FILE)
  if(NOT EXISTS "${WORK_DIR}/${CHECK_FILE}")
    string(APPEND failures "${CHECK_FILE} is missing\n")
  else()
    file(READ "${WORK_DIR}/${CHECK_FILE}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    message(STATUS "--- ${CHECK_FILE}\n${text}---")
    if(DEFINED FILE_MATCHES AND NOT text MATCHES "${FILE_MATCHES}")
      string(APPEND failures "${CHECK_FILE} does not match: ${FILE_MATCHES}\n")
    endif()
    if(DEFINED FILE_LACKS AND text MATCHES "${FILE_LACKS}")
      string(APPEND failures "${CHECK_FILE} matches what it must not: ${FILE_LACKS}\n")
    endif()
  endif()
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
