#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: unit tests,
# the plan invariants and the end-to-end runs in a pseudo-terminal.
#   BUILD_DIR   where to build (default: build)
#   CMAKE_ARGS  extra configure options, e.g. -DVERSEWRIGHT_SANITIZE=ON
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev

build="${BUILD_DIR:-$root/build}"
# shellcheck disable=SC2086  # CMAKE_ARGS is a list of options
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVERSEWRIGHT_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(build_jobs)"
# The end-to-end runs mostly wait on the program's real pauses, so they share
# the cores well: run more at once than there are cores.
ctest --test-dir "$build" --output-on-failure -j "$(( $(build_jobs) * 4 ))"
