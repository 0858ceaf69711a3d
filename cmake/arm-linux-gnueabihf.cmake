# Cross-builds the Linux program for 32-bit ARM with hardware floating point
# (Debian's armhf: ARMv7 and later, with Thumb-2 and VFPv3-D16, the compiler's
# defaults) with Debian's cross compiler; its tests run under qemu-user. A
# 32-bit machine: size_t, long and pointers are 32 bits wide. The compiler, the
# sysroot and the emulator are armhf's row in cmake/architectures.txt.
set(VERSEWRIGHT_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
