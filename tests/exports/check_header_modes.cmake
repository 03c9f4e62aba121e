# Compiles a file that includes vantor.h in every C and C++ mode a host may
# use, with all warnings as errors, alone and with <winsock2.h> before and
# after it; then, when MSVC_CLANG is given, every mode again for the MSVC
# target (clang --target=i686-pc-windows-msvc, which defines _MSC_VER in every
# mode) over the stand-in SDK in MSVC_SDK_DIR. Arguments: C_COMPILER,
# CXX_COMPILER, INCLUDE_DIR, WORK_DIR, WINDOWS, MSVC_CLANG, MSVC_SDK_DIR.
cmake_policy(VERSION 3.20)

set(flags -Wall -Wextra -pedantic -Werror)
set(c_modes c89 c99 c11 c17)
set(cxx_modes c++98 c++11 c++14 c++17 c++20)
# Each order is the lines before and after the header's include.
set(orders alone)
if(WINDOWS)
  list(APPEND orders winsock2_before winsock2_after lean_windows_before)
endif()
set(alone_before "")
set(alone_after "")
set(winsock2_before_before "#include <winsock2.h>")
set(winsock2_before_after "")
set(winsock2_after_before "")
set(winsock2_after_after "#include <winsock2.h>")
set(lean_windows_before_before "#define WIN32_LEAN_AND_MEAN\n#include <windows.h>")
set(lean_windows_before_after "#include <winsock2.h>")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failed "")
set(count 0)

# compile(NAME BODY SUFFIX COMPILER MODES ARGS...): one object per mode.
function(compile name body suffix compiler modes)
  set(source "${WORK_DIR}/${name}.${suffix}")
  file(WRITE "${source}" "${body}")
  foreach(mode IN LISTS modes)
    execute_process(COMMAND "${compiler}" ${ARGN} -std=${mode} ${flags} -I "${INCLUDE_DIR}" -c "${source}"
                            -o "${WORK_DIR}/${name}-${mode}.o"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    math(EXPR count "${count} + 1")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${mode} ${name}")
      message("-std=${mode}, ${name}:\n${out}${err}")
    endif()
  endforeach()
  set(count ${count} PARENT_SCOPE)
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

foreach(language c cxx)
  if(language STREQUAL "c")
    set(compiler "${C_COMPILER}")
    set(modes ${c_modes})
    set(suffix c)
  else()
    set(compiler "${CXX_COMPILER}")
    set(modes ${cxx_modes})
    set(suffix cpp)
  endif()
  foreach(order IN LISTS orders)
    # Uses a record and, on Windows, a function and a socket type, so that
    # the declarations are really taken in.
    set(body "${${order}_before}\n#include <vantor.h>\n${${order}_after}\n")
    if(WINDOWS)
      string(APPEND body "int Use(void) { SOCKET s = INVALID_SOCKET; (void)s; return (int)VantorGetTickCount(); }\n")
    endif()
    string(APPEND body "int Size(void) { return (int)sizeof(Zebaddr); }\n")
    compile(${order} "${body}" ${suffix} "${compiler}" "${modes}")
  endforeach()
  if(MSVC_CLANG)
    # The stand-in SDK has no sockets; the export, the record and the
    # version macros are taken in.
    set(body "#include <vantor.h>\nint Use(void) { return (int)VantorGetTickCount(); }\n")
    string(APPEND body "int Size(void) { return (int)sizeof(Zebaddr); }\n")
    string(APPEND body "int Major(void) { return VANTOR_VERSION_MAJOR + (int)sizeof(VANTOR_VERSION_STRING); }\n")
    compile(msvc_target "${body}" ${suffix} "${MSVC_CLANG}" "${modes}"
            --target=i686-pc-windows-msvc -isystem "${MSVC_SDK_DIR}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "vantor.h does not compile cleanly in: ${failed}")
endif()
message(STATUS "vantor.h compiles cleanly in ${count} mode and order cases")
