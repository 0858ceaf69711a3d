#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: unit tests,
# the plan invariants and the end-to-end runs in a pseudo-terminal, for the
# POSIX program, for the Windows program (cross-built with MinGW-w64, its unit
# tests and end-to-end runs under Wine) and for the ARM programs (cross-built
# for arm64 and armhf, their unit tests, the plan invariants with the pairs
# sampled and a few end-to-end runs under qemu-user).
#   scripts/test.sh [PRESET]   a preset from CMakePresets.json: release (the
#                              default, in build/), debug or sanitize (ASan +
#                              UBSan, in build-sanitize/); with release the
#                              Windows and ARM programs are built and tested
#                              first, with the presets windows, linux-arm64 and
#                              linux-armhf in build-<preset>/
#   CMAKE_ARGS  extra configure options for the native build, e.g.
#               -DVERSEWRIGHT_BENCHMARKS=OFF
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev tmux
need_packages g++-mingw-w64-x86-64-posix googletest wine wine64
need_packages g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
# The real terminals (tests/realterm): xterm under Xvfb, and the Linux console in
# QEMU. The kernel is booted with an initramfs of the check's own, so Debian's
# need not be generated (INITRD=No skips that: about half a minute).
need_packages xvfb xterm xdotool x11-apps x11-utils
INITRD=No need_packages linux-image-amd64 busybox-static qemu-system-x86 cpio

preset="${1:-release}"

# The cross-built programs first: the native end-to-end tests run them too
# (under Wine, under QEMU), and with them asked for they fail rather than skip
# when one is missing. The debug and sanitizer runs are about the native build
# and leave them out.
if [ "$preset" = release ]; then
  export VERSEWRIGHT_REQUIRE_WINDOWS=1 VERSEWRIGHT_REQUIRE_ARM=1
  for cross in windows linux-arm64 linux-armhf; do
    (
      cd "$root"
      cmake --preset "$cross" >/dev/null
      cmake --build --preset "$cross" -j "$(build_jobs)"
      ctest --preset "$cross" -j "$(build_jobs)"
    )
  done
fi

# The presets are looked up in the current directory.
cd "$root"
# shellcheck disable=SC2086  # CMAKE_ARGS is a list of options
cmake --preset "$preset" ${CMAKE_ARGS:-}
cmake --build --preset "$preset" -j "$(build_jobs)"
# The end-to-end runs mostly wait on the program's real pauses, so they share
# the cores well: run more at once than there are cores.
ctest --preset "$preset" -j "$(( $(build_jobs) * 4 ))"
