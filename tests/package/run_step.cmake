# run_step(WHAT command...): runs one step of a package check and stops the
# check with the step's output when it fails; its output is left in
# step_output. The step runs in RUN_STEP_DIRECTORY when the script sets it.
function(run_step what)
  set(directory ${CMAKE_CURRENT_BINARY_DIR})
  if(DEFINED RUN_STEP_DIRECTORY)
    set(directory ${RUN_STEP_DIRECTORY})
  endif()
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc})\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()
