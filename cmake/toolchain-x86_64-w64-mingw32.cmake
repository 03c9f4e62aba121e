# Cross build for 64-bit Windows with mingw-w64; programs run under Wine in a
# 64-bit prefix.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTOR_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
