# Installs the built project into a fresh prefix, configures and builds the
# consumer project against it with the cross toolchain, and runs its hosts
# under Wine; an installation of one width refuses a consumer of the other.
# Arguments: BUILD_DIR, CONSUMER_DIR, WORK_DIR, TOOLCHAIN, WINE_RUN,
# WINEPREFIX, OBJDUMP, ARCH (x86 or x64).
set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The layout Windows library users expect: binaries by width, the rest shared.
set(bin bin/${ARCH})
set(lib lib/${ARCH})
foreach(file ${bin}/Vantor.dll ${bin}/vantor.exe include/vantor.h include/vantor.hpp ${lib}/libVantor.dll.a
             ${lib}/Vantor.lib ${lib}/vantor.def lib/cmake/Vantor/VantorConfig.cmake
             lib/cmake/Vantor/VantorConfigVersion.cmake README.md)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installation lacks ${file}")
  endif()
endforeach()
# The installed tool runs beside the installed DLL, whose directory is this
# test's own: the library's profile "zebqrv.dat" goes there.
function(run_tool expected)
  run_step("vantor ${ARGN}" ${WINE_RUN} --prefix=${WINEPREFIX} ${prefix}/${bin}/vantor.exe ${ARGN})
  string(REPLACE "\r\n" "\n" step_output "${step_output}")
  if(NOT step_output MATCHES "${expected}")
    message(FATAL_ERROR "vantor ${ARGN} printed, unlike ${expected}:\n${step_output}")
  endif()
endfunction()
run_tool("VantorPyxaddrToZebaddr: VANTOR_OK, the same record" addr 10.1.2.3)
run_tool("why +fall-back" profile where)
run_tool("^$" profile set Printer Name "Front desk")
if(NOT EXISTS ${prefix}/${bin}/zebqrv.dat)
  message(FATAL_ERROR "the first write did not create zebqrv.dat beside the library")
endif()
run_tool("why +found in the library's directory" profile where)
run_tool("^Front desk\n$" profile get printer NAME)
run_tool("^$" profile set Printer Copies --int 2)
run_tool("^Name\nCopies\n$" profile keys Printer)
run_tool("^$" profile set Other Key value)
run_tool("^$" profile delete Printer)
run_tool("^Other\n$" profile sections)
# The cross toolchain confines package searches to the mingw root, so the
# package directory is named with Vantor_DIR, as a cross-compiling user does.
run_step("configure" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DVantor_DIR=${prefix}/lib/cmake/Vantor -DCMAKE_BUILD_TYPE=Release)
run_step("build" ${CMAKE_COMMAND} --build ${build})
# MinGW links the GNU import library (every other compiler gets Vantor.lib).
file(READ ${build}/build.ninja rules)
if(NOT rules MATCHES "${lib}/libVantor\\.dll\\.a" OR rules MATCHES "${lib}/Vantor\\.lib")
  message(FATAL_ERROR "the mingw consumer does not link libVantor.dll.a alone")
endif()

foreach(host link_host ordinal_host layer_host)
  run_step("${host}" ${WINE_RUN} --prefix=${WINEPREFIX} ${build}/${host}.exe)
  message(STATUS "${step_output}")
  if(NOT step_output MATCHES "${host}: all checks passed")
    message(FATAL_ERROR "${host} did not report its checks as passed:\n${step_output}")
  endif()
endforeach()

# The import-library host names Vantor.dll among its imports; the run-time
# host must not, or it would not be resolving by ordinal only.
run_step("objdump link_host" ${OBJDUMP} -p ${build}/link_host.exe)
if(NOT step_output MATCHES "DLL Name: Vantor.dll")
  message(FATAL_ERROR "link_host.exe does not import Vantor.dll")
endif()
run_step("objdump ordinal_host" ${OBJDUMP} -p ${build}/ordinal_host.exe)
if(step_output MATCHES "DLL Name: [Vv][Aa][Nn][Tt][Oo][Rr]")
  message(FATAL_ERROR "ordinal_host.exe imports Vantor.dll at load time")
endif()

# This installation holds one width: a consumer of the other is refused with
# the package's reason (the project states what CMake would know of one).
if(ARCH STREQUAL "x64")
  set(own_bits 64)
  set(other_bits 32)
else()
  set(own_bits 32)
  set(other_bits 64)
endif()
math(EXPR other_pointer_bytes "${other_bits} / 8")
set(refused ${WORK_DIR}/refused_other_width)
file(WRITE ${refused}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(OtherWidthConsumer NONE)
set(WIN32 1)
set(CMAKE_SIZEOF_VOID_P ${other_pointer_bytes})
find_package(Vantor 1 REQUIRED)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${refused} -B ${refused}/build -G Ninja
    -DVantor_DIR=${prefix}/lib/cmake/Vantor
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "a ${other_bits}-bit consumer accepted an installation of the ${ARCH} build only")
endif()
if(NOT err MATCHES "holds the ${own_bits}-bit Windows library and this is a ${other_bits}-bit build: configure a ${own_bits}-bit Windows build"
   OR NOT err MATCHES "version: 1\\.[0-9.]+ \\(${own_bits}-bit Windows only\\)")
  message(FATAL_ERROR "the ${other_bits}-bit consumer was refused without the package's reason:\n${err}")
endif()
