# Makes the zip of the built project, unpacks it and builds the examples it
# carries from there, as a user of the zip does: found through
# CMAKE_PREFIX_PATH under the cross toolchain (package mode ONLY), and run
# under Wine, after the zip's own files are checked (check_zip_contents.cmake).
# The zip holds both widths: a consumer of either gets that width's DLL, tool
# and import library, and one that is no Windows build is refused with the
# package's own reason. Arguments: BUILD_DIR, CPACK, WORK_DIR, TOOLCHAIN,
# WINE_RUN, WINEPREFIX, ARCH (x86 or x64), OTHER_TREE (the other width's build
# tree), and those of check_zip_contents.cmake.
cmake_policy(VERSION 3.20)

file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

if(NOT EXISTS ${OTHER_TREE}/cmake_install.cmake)
  message(FATAL_ERROR "the zip holds both widths, and ${OTHER_TREE} is not built: build both presets "
    "(make build) first")
endif()

# The reference as `make docs` builds it, so that the zip carries it as a
# release does.
if(DOXYGEN)
  file(REMOVE_RECURSE ${BUILD_DIR}/docs/html)
  set(RUN_STEP_DIRECTORY ${BUILD_DIR}/docs)
  run_step("doxygen" ${DOXYGEN} ${BUILD_DIR}/docs/Doxyfile)
  unset(RUN_STEP_DIRECTORY)
endif()
run_step("cpack" ${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/zip)
file(GLOB zip ${WORK_DIR}/zip/*.zip)
list(LENGTH zip zip_count)
if(NOT zip_count EQUAL 1)
  message(FATAL_ERROR "cpack made no zip (or several): ${zip}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
run_step("unzip" ${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked ${CMAKE_COMMAND} -E tar xf ${zip})
file(GLOB prefix LIST_DIRECTORIES true ${WORK_DIR}/unpacked/Vantor-*)
foreach(arch x86 x64)
  foreach(file bin/${arch}/Vantor.dll bin/${arch}/vantor.exe lib/${arch}/libVantor.dll.a lib/${arch}/Vantor.lib
               lib/${arch}/vantor.def)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "the zip lacks ${file}")
    endif()
  endforeach()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/check_zip_contents.cmake)
foreach(example c_host cpp_host)
  set(source ${prefix}/examples/${example})
  set(build ${WORK_DIR}/${example})
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "the installation lacks examples/${example}")
  endif()
  run_step("configure ${example}" ${CMAKE_COMMAND} -S ${source} -B ${build} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
  run_step("build ${example}" ${CMAKE_COMMAND} --build ${build})
  run_step("${example}" ${WINE_RUN} --prefix=${WINEPREFIX} ${build}/${example}.exe)
  message(STATUS "${step_output}")
  if(NOT step_output MATCHES "${example}: every step did what it should")
    message(FATAL_ERROR "${example} did not report every step as done:\n${step_output}")
  endif()
endforeach()

# What a consumer of each width gets: the tool, the DLL and the import
# library of its own width (the project states what CMake would know of the
# other width, without a compiler for it, and so is no MinGW one: it gets
# Vantor.lib).
foreach(width 4 8)
  if(width EQUAL 8)
    set(arch x64)
  else()
    set(arch x86)
  endif()
  set(project ${WORK_DIR}/consumer_${arch})
  file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(WidthConsumer NONE)
set(WIN32 1)
set(CMAKE_SIZEOF_VOID_P ${width})
find_package(Vantor 1 REQUIRED)
foreach(property IMPORTED_LOCATION IMPORTED_IMPLIB)
  get_target_property(value Vantor::Vantor \${property})
  message(STATUS \"\${property}: \${value}\")
endforeach()
get_target_property(tool Vantor::vantor IMPORTED_LOCATION)
message(STATUS \"tool: \${tool}\")
")
  run_step("configure the ${arch} consumer" ${CMAKE_COMMAND} -S ${project} -B ${project}/build -G Ninja
    -DVantor_DIR=${prefix}/lib/cmake/Vantor)
  foreach(expected "IMPORTED_LOCATION: ${prefix}/bin/${arch}/Vantor.dll"
                   "IMPORTED_IMPLIB: ${prefix}/lib/${arch}/Vantor.lib" "tool: ${prefix}/bin/${arch}/vantor.exe")
    string(FIND "${step_output}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the ${arch} consumer did not get ${expected}:\n${step_output}")
    endif()
  endforeach()
endforeach()

# The tool of this tree's own width, found under its toolchain.
set(tool_project ${WORK_DIR}/tool_consumer)
file(WRITE ${tool_project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(ToolConsumer C)
find_package(Vantor 1 REQUIRED)
get_target_property(tool Vantor::vantor IMPORTED_LOCATION)
message(STATUS \"tool: \${tool}\")
")
run_step("configure tool consumer" ${CMAKE_COMMAND} -S ${tool_project} -B ${tool_project}/build -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
if(NOT step_output MATCHES "tool: ${prefix}/bin/${ARCH}/vantor.exe")
  message(FATAL_ERROR "Vantor::vantor is not the installed ${ARCH} tool:\n${step_output}")
endif()

# A consumer that is no Windows build.
set(refused_native ${WORK_DIR}/refused_native)
file(WRITE ${refused_native}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(NativeConsumer C)
find_package(Vantor 1 REQUIRED)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${refused_native} -B ${refused_native}/build -G Ninja
    -DVantor_DIR=${prefix}/lib/cmake/Vantor
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "a native consumer accepted the package")
endif()
if(NOT err MATCHES "holds the 32-bit or 64-bit Windows library and this is not a Windows build: configure a 32-bit or 64-bit Windows build"
   OR NOT err MATCHES "version: 1\\.[0-9.]+ \\(32-bit or 64-bit Windows only\\)")
  message(FATAL_ERROR "the native consumer was refused without the package's reason:\n${err}")
endif()

# A consumer without languages has no pointer size: under the cross toolchain
# it finds the package and the x86 tool; natively it is refused for its
# platform.
set(no_languages ${WORK_DIR}/no_languages)
file(WRITE ${no_languages}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(NoLanguagesConsumer LANGUAGES NONE)
find_package(Vantor 1 REQUIRED)
get_target_property(tool Vantor::vantor IMPORTED_LOCATION)
message(STATUS \"version \${Vantor_VERSION}, tool: \${tool}\")
")
run_step("configure no_languages" ${CMAKE_COMMAND} -S ${no_languages} -B ${no_languages}/build -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
if(NOT step_output MATCHES "version 1\\.[0-9]+\\.[0-9]+, tool: ${prefix}/bin/x86/vantor.exe")
  message(FATAL_ERROR "no_languages did not find the package:\n${step_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${no_languages} -B ${no_languages}/native -G Ninja
    -DVantor_DIR=${prefix}/lib/cmake/Vantor
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(rc EQUAL 0 OR NOT err MATCHES "holds the 32-bit or 64-bit Windows library and this is not a Windows build")
  message(FATAL_ERROR "no_languages natively: not refused with the package's reason (${rc}):\n${err}")
endif()
