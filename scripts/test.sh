#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: unit tests,
# the plan invariants and the end-to-end runs in a pseudo-terminal, for the
# POSIX program and for the Windows program (cross-built with MinGW-w64, its
# unit tests and end-to-end runs under Wine).
#   BUILD_DIR   where to build the native program (default: build); the
#               Windows program is built in build-windows (the windows preset)
#   CMAKE_ARGS  extra configure options, e.g. -DVERSEWRIGHT_SANITIZE=ON
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev
need_packages g++-mingw-w64-x86-64-posix googletest wine wine64

# The Windows program first: the native end-to-end tests run it under Wine too.
(
  cd "$root"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(build_jobs)"
  ctest --preset windows -j "$(build_jobs)"
)

build="${BUILD_DIR:-$root/build}"
# shellcheck disable=SC2086  # CMAKE_ARGS is a list of options
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVERSEWRIGHT_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(build_jobs)"
# The end-to-end runs mostly wait on the program's real pauses, so they share
# the cores well: run more at once than there are cores.
ctest --test-dir "$build" --output-on-failure -j "$(( $(build_jobs) * 4 ))"
