# Cross-builds the Linux program for 64-bit ARM (Debian's arm64: Raspberry Pi 3,
# 4 and 5 and other ARMv8 boards on a 64-bit system) with Debian's cross
# compiler; its tests run under qemu-user. The compiler, the sysroot and the
# emulator are arm64's row in cmake/architectures.txt.
set(VERSEWRIGHT_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
