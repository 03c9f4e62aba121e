# The notices in the package are those that the installed toolchain's own
# licence texts give today: after a toolchain upgrade the generator's output
# must be committed again. Arguments: GENERATOR, NOTICES.
cmake_policy(VERSION 3.20)
execute_process(COMMAND sh ${GENERATOR} RESULT_VARIABLE rc OUTPUT_VARIABLE generated ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${rc}): ${err}")
endif()
file(READ ${NOTICES} committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${NOTICES} is not what ${GENERATOR} writes from the installed licence texts: "
    "run it again and commit its output")
endif()
