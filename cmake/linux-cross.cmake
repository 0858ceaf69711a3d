# Shared by the toolchain files of the Linux cross builds (aarch64-linux-gnu.cmake,
# arm-linux-gnueabihf.cmake): Debian's cross compiler for VERSEWRIGHT_CROSS_TRIPLE,
# its sysroot, and qemu-user to run what it builds.
#
# The cross packages put the target's libc, libgcc and libstdc++ under
# /usr/<triple>, so that is where headers and libraries are looked up. The same
# directory is qemu's -L prefix: it loads the target's dynamic loader and
# libraries from there, so the test programs and the program itself run on this
# machine as they would on the board.

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VERSEWRIGHT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VERSEWRIGHT_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VERSEWRIGHT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${VERSEWRIGHT_QEMU} -L /usr/${VERSEWRIGHT_CROSS_TRIPLE})
