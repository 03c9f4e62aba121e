# Fails if an object of the library registers a destructor with the runtime
# (a call to atexit or its kin, as a global or a static with a destructor
# makes). The static runtime runs those on every process detach, process exit
# included, where they would walk tables a killed thread may have left
# half-changed. OBJECTS is the library's object files, separated by '|'.
string(REPLACE "|" ";" objects "${OBJECTS}")
list(LENGTH objects object_count)
if(object_count EQUAL 0)
  message(FATAL_ERROR "no object files given")
endif()

set(registering "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${OBJDUMP} -r ${object} OUTPUT_VARIABLE relocations RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT relocations MATCHES "file format")
    message(FATAL_ERROR "${OBJDUMP} could not read ${object}: ${errors}")
  endif()
  # x86 names carry one more leading underscore than x64 names.
  if(relocations MATCHES "[ \t]_*(atexit|cxa_atexit|onexit|dllonexit)\n")
    list(APPEND registering ${object})
  endif()
endforeach()

if(registering)
  list(JOIN registering "\n  " listed)
  message(FATAL_ERROR "objects that register a destructor run at process exit:\n  ${listed}")
endif()
message(STATUS "${object_count} objects, none registers an exit destructor")
