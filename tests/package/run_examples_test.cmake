# Makes the zip of the built project, unpacks it and builds the examples it
# carries from there, as a user of the zip does: found through
# CMAKE_PREFIX_PATH under the cross toolchain (package mode ONLY), and run
# under Wine, after the zip's own files are checked (check_zip_contents.cmake).
# Then checks that consumers that are not 32-bit Windows builds are refused
# with the package's own reason. Arguments: BUILD_DIR, CPACK, WORK_DIR,
# TOOLCHAIN, WINE_RUN, WINEPREFIX, and those of check_zip_contents.cmake.
cmake_policy(VERSION 3.20)

file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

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

# The tool as an imported executable.
set(tool_project ${WORK_DIR}/tool_consumer)
file(WRITE ${tool_project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(ToolConsumer C)
find_package(Vantor 1 REQUIRED)
get_target_property(tool Vantor::vantor IMPORTED_LOCATION)
message(STATUS \"tool: \${tool}\")
")
run_step("configure tool consumer" ${CMAKE_COMMAND} -S ${tool_project} -B ${tool_project}/build -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
if(NOT step_output MATCHES "tool: ${prefix}/bin/vantor.exe")
  message(FATAL_ERROR "Vantor::vantor is not the installed tool:\n${step_output}")
endif()

# Consumers that are not 32-bit Windows builds: a native one, and a 64-bit
# Windows one (no 64-bit compiler here, so the project states what CMake
# would know of one).
set(refused_native ${WORK_DIR}/refused_native)
set(refused_win64 ${WORK_DIR}/refused_win64)
file(WRITE ${refused_native}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(NativeConsumer C)
find_package(Vantor 1 REQUIRED)
")
file(WRITE ${refused_win64}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(Win64Consumer NONE)
set(WIN32 1)
set(CMAKE_SIZEOF_VOID_P 8)
find_package(Vantor 1 REQUIRED)
")
foreach(case "refused_native;not a Windows build" "refused_win64;a 64-bit build")
  list(GET case 0 name)
  list(GET case 1 reason)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/${name} -B ${WORK_DIR}/${name}/build -G Ninja
      -DVantor_DIR=${prefix}/lib/cmake/Vantor
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the package was accepted")
  endif()
  if(NOT err MATCHES "is a 32-bit Windows library and this is ${reason}: configure a 32-bit Windows build"
     OR NOT err MATCHES "version: 1\\.[0-9.]+ \\(32-bit Windows only\\)")
    message(FATAL_ERROR "${name}: refused without the package's reason:\n${err}")
  endif()
endforeach()

# A consumer without languages has no pointer size: under the cross toolchain
# it finds the package and its tool; natively it is refused for its platform.
set(no_languages ${WORK_DIR}/no_languages)
file(WRITE ${no_languages}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(NoLanguagesConsumer LANGUAGES NONE)
find_package(Vantor 1 REQUIRED)
get_target_property(tool Vantor::vantor IMPORTED_LOCATION)
message(STATUS \"version \${Vantor_VERSION}, tool: \${tool}\")
")
run_step("configure no_languages" ${CMAKE_COMMAND} -S ${no_languages} -B ${no_languages}/build -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
if(NOT step_output MATCHES "version 1\\.[0-9]+\\.[0-9]+, tool: ${prefix}/bin/vantor.exe")
  message(FATAL_ERROR "no_languages did not find the package:\n${step_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${no_languages} -B ${no_languages}/native -G Ninja
    -DVantor_DIR=${prefix}/lib/cmake/Vantor
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(rc EQUAL 0 OR NOT err MATCHES "is a 32-bit Windows library and this is not a Windows build")
  message(FATAL_ERROR "no_languages natively: not refused with the package's reason (${rc}):\n${err}")
endif()
