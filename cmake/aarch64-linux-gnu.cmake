# Cross-builds the Linux program for 64-bit ARM (Debian's arm64: Raspberry Pi 3,
# 4 and 5 and other ARMv8 boards on a 64-bit system) with Debian's
# g++-aarch64-linux-gnu; its tests run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VERSEWRIGHT_CROSS_TRIPLE aarch64-linux-gnu)
set(VERSEWRIGHT_QEMU qemu-aarch64)
set(VERSEWRIGHT_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
