# Test helpers. GoogleTest comes from the Debian source package and is built
# with the project's own compiler (the cross compiler for the win32 preset).

set(VANTOR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${VANTOR_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The registered profile directory is one value for the whole Wine prefix:
# tests that set it, or that rely on what it holds, take this lock so that
# ctest never runs two of them at once.
set(VANTOR_PROFILE_REGISTRY_LOCK profile_registry)

# The library's directory holds the plug-ins a search without a directory
# finds: tests that put plug-in files there, and the demo, which counts what
# its searches there find against what the directory holds, take this lock.
set(VANTOR_LIBRARY_PLUGINS_LOCK library_plugins)

# The prefix's serial port COM1: a test that puts it on a FIFO of its own
# changes it for every program in the prefix, and takes this lock.
set(VANTOR_SERIAL_PORTS_LOCK serial_ports)

# The session's debug-output buffer has one reader at a time: the tests that
# read what the library writes through OutputDebugStringA take this lock.
set(VANTOR_DEBUG_OUTPUT_LOCK debug_output)

# vantor_add_gtest(NAME SOURCES src... [LIBS lib...] [RESOURCE_LOCK name])
# One program per test file group; every test case runs in a process of its
# own (the library's state is process-wide). Windows programs go beside
# Vantor.dll, so that they find it when Wine runs them.
function(vantor_add_gtest name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  # Name-value pairs only: gtest_discover_tests drops an empty value, which
  # would shift every later name into the place of a value.
  set(properties TIMEOUT 180)
  if(VANTOR_TEST_LABEL)
    list(APPEND properties LABELS ${VANTOR_TEST_LABEL})
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vantor_build_options)
  if(WIN32)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 300
    PROPERTIES ${properties})
endfunction()
