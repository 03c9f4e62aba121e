# A program that crashes under the runner fails at once, with Wine's line
# that gives the fault's address, instead of waiting in Wine's automatic
# debugger until the test's time-out: in a prefix the runner makes, and in
# one made before the runner turned the debugger off. Arguments: WINE_RUN,
# PREFIX (a private prefix, made afresh), PROBE (runner_probe.exe).
cmake_policy(VERSION 3.20)

set(kCrashSeconds 20)  # a crash takes well under a second; a waiting debugger never ends
set(kRunTimeout 100)   # also covers making the prefix
set(failures "")
# For the wine and wineserver calls made here; the runner sets its own.
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")

# Runs the probe's case; sets rc, out and seconds.
macro(run_probe filter)
  string(TIMESTAMP start "%s")
  execute_process(COMMAND ${WINE_RUN} --prefix=${PREFIX} ${PROBE} --gtest_filter=${filter}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT ${kRunTimeout})
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
endmacro()

function(check_crash how)
  run_probe(Probe.Crashes)
  message(STATUS "${how}: exit ${rc} after ${seconds} s\n${out}")
  if(seconds GREATER kCrashSeconds OR NOT rc MATCHES "^[0-9]+$")
    string(APPEND failures "${how}: the crash took ${seconds} s (${rc})\n")
    execute_process(COMMAND wineserver -k)  # ends the debugger that waits
  elseif(rc EQUAL 0)
    string(APPEND failures "${how}: the crash passed\n")
  endif()
  if(NOT out MATCHES "Unhandled [^\n]* at address [0-9A-Fa-f]+")
    string(APPEND failures "${how}: no line gives the fault's address\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
file(REMOVE "${PREFIX}.lock")
run_probe(Probe.Passes)  # makes the prefix, untimed
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the runner could not run the probe (${rc}):\n${out}")
endif()
check_crash("a new prefix")

# What an older runner left: Wine's own debugger setting, and a marker
# without the settings' version.
execute_process(COMMAND wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
  /v Debugger /d "winedbg --auto %ld %ld" /f OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND wineserver -w)
file(WRITE "${PREFIX}/.vantor-ready" "")
check_crash("an older prefix")

execute_process(COMMAND wineserver -w)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
file(REMOVE "${PREFIX}.lock")
