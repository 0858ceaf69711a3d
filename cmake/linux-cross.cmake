# The toolchain of every Linux cross build: the machine VERSEWRIGHT_DEBIAN_ARCH
# names (Debian's name of it, set by its preset linux-<machine>), with Debian's
# cross compiler for it, its sysroot, and qemu-user to run what it builds, all
# from that machine's row in cmake/architectures.txt.
#
# The cross packages put the target's libc, libgcc and libstdc++ under
# /usr/<triple>, so that is where headers and libraries are looked up. The same
# directory is qemu's -L prefix: it loads the target's dynamic loader and
# libraries from there, so the test programs and the program itself run on this
# machine as they would on the board.

if(NOT VERSEWRIGHT_DEBIAN_ARCH)
  message(FATAL_ERROR "A Linux cross build names its machine: -DVERSEWRIGHT_DEBIAN_ARCH=<a machine of "
    "${CMAKE_CURRENT_LIST_DIR}/architectures.txt>, as its preset linux-<machine> does")
endif()
# CMake's own test projects read this file again, and need the machine too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VERSEWRIGHT_DEBIAN_ARCH)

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
