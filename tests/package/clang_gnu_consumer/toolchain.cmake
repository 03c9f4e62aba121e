# clang's GNU driver (CMAKE_C_COMPILER on the command line) for the MSVC ABI
# of 32-bit Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
# No MSVC runtime or SDK libraries: the compiler check only compiles, and no
# system library is added behind the project's back.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
