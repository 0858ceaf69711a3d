# Cross-builds the Windows program on Debian with MinGW-w64 (x86-64).
#
# The posix flavour of the compiler (g++-mingw-w64-x86-64-posix) is used: GCC 12's
# win32 flavour has no std::thread, std::mutex or std::condition_variable, so the
# whole standard library is only there with the posix one. Its threads come from
# winpthreads, which -static links into the program like libstdc++ and libgcc, so
# versewright.exe needs only the DLLs every Windows has.
#
# Tests run under Wine through scripts/wine_run.sh, which keeps a throwaway Wine
# prefix beside the test programs in the build tree.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No link time in the PE header: rebuilds of a release are byte for byte the same.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh)
