# Installs the built project into a fresh prefix, compiles a host for the MSVC
# ABI with clang, links it with lld-link at the linker's defaults (/SAFESEH
# for x86 among them) against the installed Vantor.lib, and runs it under
# Wine. Arguments: BUILD_DIR, HOST_DIR, WORK_DIR, CLANG, LLD_LINK,
# LLVM_DLLTOOL, WINE_RUN, WINEPREFIX, ARCH (x86 or x64), LIBDIR and BINDIR
# (where the installed import library and DLL lie, relative to the prefix).
cmake_policy(VERSION 3.20)

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${build})

set(RUN_STEP_DIRECTORY ${build})
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# No MSVC runtime or SDK libraries here: the host links none, and the import
# libraries of the system DLLs it calls are made of short records too.
# x64 names carry no argument bytes: its .def files are the x86 ones without them.
if(ARCH STREQUAL "x64")
  set(machine i386:x86-64)
  set(target x86_64-pc-windows-msvc)
else()
  set(machine i386)
  set(target i686-pc-windows-msvc)
endif()
foreach(system kernel32 user32)
  set(def ${HOST_DIR}/${system}.def)
  if(ARCH STREQUAL "x64")
    file(READ ${def} content)
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" content "${content}")
    set(def ${build}/${system}.def)
    file(WRITE ${def} "${content}")
  endif()
  run_step("${system}.lib" ${LLVM_DLLTOOL} -m ${machine} -k -d ${def} -l ${build}/${system}.lib)
endforeach()
run_step("compile" ${CLANG} --target=${target} -std=c11 -O1 -fno-builtin
  -Wall -Wextra -pedantic -Werror -I ${HOST_DIR}/sdk -I ${prefix}/include
  -c ${HOST_DIR}/msvc_host.c -o ${build}/msvc_host.obj)
run_step("link" ${LLD_LINK} /nodefaultlib /entry:HostMain /subsystem:console /out:${build}/msvc_host.exe
  ${build}/msvc_host.obj ${prefix}/${LIBDIR}/Vantor.lib ${build}/kernel32.lib ${build}/user32.lib)
file(COPY ${prefix}/${BINDIR}/Vantor.dll DESTINATION ${build})
run_step("msvc_host" ${WINE_RUN} --prefix=${WINEPREFIX} ${build}/msvc_host.exe)
message(STATUS "${step_output}")
if(NOT step_output MATCHES "msvc_host: all checks passed")
  message(FATAL_ERROR "msvc_host did not report its checks as passed:\n${step_output}")
endif()

# The same host through CMake with clang's GNU driver for the msvc target: the
# package must choose Vantor.lib for it, since the compiler is not MinGW.
set(consumer ${WORK_DIR}/clang_gnu_consumer)
run_step("configure clang_gnu_consumer" ${CMAKE_COMMAND} -S ${HOST_DIR}/../clang_gnu_consumer -B ${consumer}
  -G Ninja -DCMAKE_TOOLCHAIN_FILE=${HOST_DIR}/../clang_gnu_consumer/toolchain.cmake -DCMAKE_C_COMPILER=${CLANG}
  -DVantor_DIR=${prefix}/lib/cmake/Vantor -DSYSTEM_LIB_DIR=${build} -DVANTOR_MSVC_TARGET=${target})
run_step("build clang_gnu_consumer" ${CMAKE_COMMAND} --build ${consumer} --verbose)
if(NOT step_output MATCHES "${LIBDIR}/Vantor\\.lib" OR step_output MATCHES "libVantor\\.dll\\.a")
  message(FATAL_ERROR "clang_gnu_consumer did not link Vantor.lib alone:\n${step_output}")
endif()
run_step("clang_gnu_consumer msvc_host" ${WINE_RUN} --prefix=${WINEPREFIX} ${consumer}/msvc_host.exe)
message(STATUS "${step_output}")
if(NOT step_output MATCHES "msvc_host: all checks passed")
  message(FATAL_ERROR "msvc_host of clang_gnu_consumer did not report its checks as passed:\n${step_output}")
endif()
