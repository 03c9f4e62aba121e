# What the two mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and VANTOR_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the tests std::thread; the runtime is linked
# statically, so the built programs import only system DLLs either way.
find_program(CMAKE_C_COMPILER NAMES ${VANTOR_TRIPLE}-gcc-posix ${VANTOR_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VANTOR_TRIPLE}-g++-posix ${VANTOR_TRIPLE}-g++ REQUIRED)
# The DLL is linked with the win32 thread model's runtime: the posix model's
# thread layer registers a record per load that no unload frees. The library
# uses Win32 primitives only, so its objects need no thread layer.
find_program(VANTOR_DLL_CXX_DRIVER NAMES ${VANTOR_TRIPLE}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VANTOR_TRIPLE}-windres REQUIRED)
find_program(VANTOR_DLLTOOL NAMES ${VANTOR_TRIPLE}-dlltool)
find_program(VANTOR_OBJDUMP NAMES ${VANTOR_TRIPLE}-objdump)

# The prefixes a user names (CMAKE_PREFIX_PATH, or CMAKE_FIND_ROOT_PATH on the
# command line) are roots too: with the package mode ONLY, find_package would
# otherwise look for them only inside the mingw root.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VANTOR_TRIPLE} ${CMAKE_PREFIX_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests run every Windows program through this, in a
# prefix of the build tree's own (32-bit or 64-bit by the program).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;--prefix=${CMAKE_BINARY_DIR}/wineprefix")
