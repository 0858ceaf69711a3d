# Shared by the toolchain files of the Linux cross builds (aarch64-linux-gnu.cmake,
# arm-linux-gnueabihf.cmake), each of which names its machine by Debian's name
# (VERSEWRIGHT_DEBIAN_ARCH): Debian's cross compiler for it, its sysroot, and
# qemu-user to run what it builds, all from cmake/architectures.txt.
#
# The cross packages put the target's libc, libgcc and libstdc++ under
# /usr/<triple>, so that is where headers and libraries are looked up. The same
# directory is qemu's -L prefix: it loads the target's dynamic loader and
# libraries from there, so the test programs and the program itself run on this
# machine as they would on the board.

include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
versewright_architecture(${VERSEWRIGHT_DEBIAN_ARCH} _cross)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_cross_PROCESSOR})

set(CMAKE_C_COMPILER ${_cross_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${_cross_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${_cross_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${_cross_QEMU} -L /usr/${_cross_TRIPLE})
