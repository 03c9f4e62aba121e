# clang's GNU driver (CMAKE_C_COMPILER on the command line) for the MSVC ABI
# of 32-bit Windows, or of x64 with -DVANTOR_MSVC_TARGET=x86_64-pc-windows-msvc.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VANTOR_MSVC_TARGET)
  set(VANTOR_MSVC_TARGET i686-pc-windows-msvc)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOR_MSVC_TARGET)
if(VANTOR_MSVC_TARGET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()
set(CMAKE_C_COMPILER_TARGET ${VANTOR_MSVC_TARGET})
# No MSVC runtime or SDK libraries: the compiler check only compiles, and no
# system library is added behind the project's back.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
