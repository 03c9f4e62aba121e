# Compiler settings shared by every target of the project.

if(MSVC)
  set(VANTOR_WARNINGS /W4)
else()
  set(VANTOR_WARNINGS -Wall -Wextra -Wshadow -Wno-cast-function-type)
endif()

# Every target of the project links this one: the warnings, the Windows
# header defines and, in the sanitizer build, the sanitizers.
add_library(vantor_build_options INTERFACE)
target_compile_options(vantor_build_options INTERFACE ${VANTOR_WARNINGS})
if(WIN32)
  target_compile_definitions(vantor_build_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
  # The binaries and their debug information name the sources from a root of
  # their own, never by the path of the tree they were built in.
  target_compile_options(vantor_build_options INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/vantor>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=/vantor/build>)
endif()
if(NOT WIN32 AND VANTOR_SANITIZE)
  target_compile_options(vantor_build_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vantor_build_options INTERFACE -fsanitize=address,undefined)
endif()

if(WIN32)
  # Everything is linked statically, so that a built program imports only
  # system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# A platform-neutral static library of the DLL (built natively too).
function(vantor_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vantor_build_options)
  if(NOT WIN32)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

function(vantor_configure_dll target)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME Vantor
    PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE vantor_build_options)
  target_compile_definitions(${target} PRIVATE VANTOR_BUILDING_DLL)
  # --kill-at exports the stdcall names undecorated; the import library keeps
  # the decorated names that callers' compilers reference.
  # The runtime's semaphores are recorded so that an unload can close them
  # (core/runtime_semaphores.h).
  target_link_options(${target} PRIVATE
    -Wl,--kill-at -Wl,--enable-stdcall-fixup
    "-Wl,--wrap=_imp__CreateSemaphoreW@16"
    ${PROJECT_SOURCE_DIR}/exports/vantor.def)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/exports/vantor.def)
  target_link_libraries(${target} PRIVATE user32 advapi32 ws2_32 kernel32)
  if(VANTOR_DLL_CXX_DRIVER)
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
      "${PROJECT_SOURCE_DIR}/cmake/link-with-driver.sh ${VANTOR_DLL_CXX_DRIVER}")
  endif()
  # The linker's own import library would carry the killed names; dlltool
  # -k keeps the decorated symbols and imports them by undecorated name. Its
  # members and symbols are named after the temporary prefix and the output
  # name, which would otherwise carry the library's build path.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VANTOR_DLLTOOL} -k -d ${PROJECT_SOURCE_DIR}/exports/vantor.def -D Vantor.dll -t Vantor_
            -l $<TARGET_LINKER_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
    VERBATIM)
endfunction()
