#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: unit tests,
# the plan invariants and the end-to-end runs in a pseudo-terminal.
#   scripts/test.sh [PRESET]   a preset from CMakePresets.json: release (the
#                              default, in build/), debug or sanitize (ASan +
#                              UBSan, in build-sanitize/)
#   CMAKE_ARGS  extra configure options, e.g. -DVERSEWRIGHT_BENCHMARKS=OFF
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev

preset="${1:-release}"
# The presets are looked up in the current directory.
cd "$root"
# shellcheck disable=SC2086  # CMAKE_ARGS is a list of options
cmake --preset "$preset" ${CMAKE_ARGS:-}
cmake --build --preset "$preset" -j "$(build_jobs)"
# The end-to-end runs mostly wait on the program's real pauses, so they share
# the cores well: run more at once than there are cores.
ctest --preset "$preset" -j "$(( $(build_jobs) * 4 ))"
