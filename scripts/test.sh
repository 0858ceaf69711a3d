#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: unit tests,
# the plan invariants and the end-to-end runs in a pseudo-terminal, for the
# POSIX program and for the Windows program (cross-built with MinGW-w64, its
# unit tests and end-to-end runs under Wine).
#   scripts/test.sh [PRESET]   a preset from CMakePresets.json: release (the
#                              default, in build/), debug or sanitize (ASan +
#                              UBSan, in build-sanitize/); with release the
#                              Windows program is built and tested first, with
#                              the windows preset in build-windows/
#   CMAKE_ARGS  extra configure options for the native build, e.g.
#               -DVERSEWRIGHT_BENCHMARKS=OFF
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev tmux
need_packages g++-mingw-w64-x86-64-posix googletest wine wine64

preset="${1:-release}"

# The Windows program first: the native end-to-end tests run it under Wine too,
# and with it asked for they fail rather than skip when it is missing. The
# debug and sanitizer runs are about the native build and leave it out.
if [ "$preset" = release ]; then
  export VERSEWRIGHT_REQUIRE_WINDOWS=1
  (
    cd "$root"
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(build_jobs)"
    ctest --preset windows -j "$(build_jobs)"
  )
fi

# The presets are looked up in the current directory.
cd "$root"
# shellcheck disable=SC2086  # CMAKE_ARGS is a list of options
cmake --preset "$preset" ${CMAKE_ARGS:-}
cmake --build --preset "$preset" -j "$(build_jobs)"
# The end-to-end runs mostly wait on the program's real pauses, so they share
# the cores well: run more at once than there are cores.
ctest --preset "$preset" -j "$(( $(build_jobs) * 4 ))"
