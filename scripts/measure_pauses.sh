#!/usr/bin/env bash
# Times the program's dot pauses as its terminal sees them and prints actual,
# nominal and actual / nominal for the 80-, 170- and 40-tick pauses (goal:
# every ratio within 1.000 +- 0.001). Each run lasts about 22 s.
#   scripts/measure_pauses.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR  an existing build to reuse, or where to build (default: build-measure)
#   RUNS       whole runs to time (default: 3)
# Exits non-zero when a ratio misses the goal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++ pkg-config libgtest-dev libvterm-dev

build="${1:-$root/build-measure}"
runs="${2:-3}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVERSEWRIGHT_BENCHMARKS=OFF
fi
cmake --build "$build" -j "$(build_jobs)" --target versewright pause_timer
"$build/pause_timer" --runs "$runs" "$build/versewright"
