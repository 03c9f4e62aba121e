# Run at install time: keeps the debug information of a built binary in
# <installed file>.debug and installs the binary stripped, linked to that file
# by name and checksum (.gnu_debuglink), so that gdb or addr2line can read a
# crash in a host from the two files. Set by the install code:
# VANTOR_SPLIT_BINARY (the built file), VANTOR_SPLIT_DESTINATION (the
# installed one), VANTOR_OBJCOPY.
set(_vantor_debug "${VANTOR_SPLIT_DESTINATION}.debug")
message(STATUS "Installing: ${_vantor_debug}")
execute_process(COMMAND "${VANTOR_OBJCOPY}" --only-keep-debug "${VANTOR_SPLIT_BINARY}" "${_vantor_debug}"
  COMMAND_ERROR_IS_FATAL ANY)
# The link names the file only (objcopy keeps its base name) and carries its checksum.
execute_process(COMMAND "${VANTOR_OBJCOPY}" --strip-all "--add-gnu-debuglink=${_vantor_debug}"
  "${VANTOR_SPLIT_BINARY}" "${VANTOR_SPLIT_DESTINATION}"
  COMMAND_ERROR_IS_FATAL ANY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_vantor_debug}")
unset(_vantor_debug)
