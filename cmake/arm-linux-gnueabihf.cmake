# Cross-builds the Linux program for 32-bit ARM with hardware floating point
# (Debian's armhf: ARMv7 and later, with Thumb-2 and VFPv3-D16, the compiler's
# defaults) with Debian's g++-arm-linux-gnueabihf; its tests run under qemu-arm
# (qemu-user). A 32-bit machine: size_t, long and pointers are 32 bits wide.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VERSEWRIGHT_CROSS_TRIPLE arm-linux-gnueabihf)
set(VERSEWRIGHT_QEMU qemu-arm)
set(VERSEWRIGHT_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
