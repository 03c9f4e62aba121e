# libFuzzer targets, built only by the native clang preset with sanitizers.
#
# vantor_add_fuzzer(NAME SOURCES src... [LIBS lib...])
# Each target gets a ctest case (label "fuzz") that runs it from its committed
# seed corpus, fuzz/corpus/NAME, for FUZZ_SECONDS (default 20) and fails on
# any finding. New inputs go to a corpus in the build tree, never the seeds.

set(VANTOR_FUZZING OFF)
if(NOT WIN32 AND VANTOR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(VANTOR_FUZZING ON)
endif()

function(vantor_add_fuzzer name)
  if(NOT VANTOR_FUZZING)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vantor_build_options)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.${name}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run-fuzzer.sh $<TARGET_FILE:${name}>
            ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} ${PROJECT_BINARY_DIR}/fuzz-work/${name})
  # A fuzz run is long and CPU-bound; let ctest run the others beside it.
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 3600)
endfunction()
