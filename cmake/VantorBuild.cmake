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

# Two Windows products come from the same sources: x86 (i686, stdcall) and
# x64 (the one x64 calling convention). The x64 .def is the same list of names
# and ordinals without the stdcall argument bytes, which x64 symbols never carry.
set(VANTOR_SOURCE_DEF_FILE ${PROJECT_SOURCE_DIR}/exports/vantor.def)
if(CMAKE_SIZEOF_VOID_P)
  math(EXPR VANTOR_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
endif()
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VANTOR_ARCH x64)
  set(VANTOR_DEF_FILE ${PROJECT_BINARY_DIR}/exports/vantor.def)
  file(READ ${VANTOR_SOURCE_DEF_FILE} _vantor_def)
  string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" _vantor_def "${_vantor_def}")
  string(REGEX REPLACE "^(;[^\n]*\n)+" "; Exports of Vantor.dll for x64: every name with its fixed ordinal, those of
; the x86 vantor.def without their argument bytes, which x64 symbols never
; carry (one calling convention). Made from exports/vantor.def by the build.
" _vantor_def "${_vantor_def}")
  # Written only when it changes, so that a new configure relinks nothing.
  set(_vantor_old_def "")
  if(EXISTS ${VANTOR_DEF_FILE})
    file(READ ${VANTOR_DEF_FILE} _vantor_old_def)
  endif()
  if(NOT _vantor_old_def STREQUAL _vantor_def)
    file(WRITE ${VANTOR_DEF_FILE} "${_vantor_def}")
  endif()
  unset(_vantor_def)
  unset(_vantor_old_def)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTOR_SOURCE_DEF_FILE})
  # The import pointer that the runtime's semaphores are created through.
  set(VANTOR_CREATE_SEMAPHORE_IMPORT __imp_CreateSemaphoreW)
else()
  set(VANTOR_ARCH x86)
  set(VANTOR_DEF_FILE ${VANTOR_SOURCE_DEF_FILE})
  # ld names i686 symbols without their leading underscore here.
  set(VANTOR_CREATE_SEMAPHORE_IMPORT _imp__CreateSemaphoreW@16)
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
    "-Wl,--wrap=${VANTOR_CREATE_SEMAPHORE_IMPORT}"
    ${VANTOR_DEF_FILE})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VANTOR_DEF_FILE})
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
    COMMAND ${VANTOR_DLLTOOL} -k -d ${VANTOR_DEF_FILE} -D Vantor.dll -t Vantor_
            -l $<TARGET_LINKER_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
    VERBATIM)
endfunction()
