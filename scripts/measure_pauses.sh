#!/usr/bin/env bash
# Times the program's dot pauses as its terminal sees them and prints actual,
# nominal and actual / nominal for the 80-, 170- and 40-tick pauses (goal:
# every ratio within 1.000 +- 0.001). Each run lasts about 22 s.
#   scripts/measure_pauses.sh [--windows] [BUILD_DIR] [RUNS]
#   --windows  time the Windows program (the windows preset's build-windows/
#              versewright.exe) under Wine instead of the POSIX one
#   BUILD_DIR  an existing build to reuse, or where to build (default: build-measure)
#   RUNS       whole runs to time (default: 3)
# Exits non-zero when a ratio misses the goal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

windows=0
if [ "${1:-}" = --windows ]; then
  windows=1
  shift
fi

need_packages cmake make g++ pkg-config libgtest-dev libvterm-dev
[ "$windows" -eq 0 ] || need_packages g++-mingw-w64-x86-64-posix googletest wine wine64

build="${1:-$root/build-measure}"
runs="${2:-3}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVERSEWRIGHT_BENCHMARKS=OFF
fi
cmake --build "$build" -j "$(build_jobs)" --target versewright pause_timer

if [ "$windows" -eq 0 ]; then
  "$build/pause_timer" --runs "$runs" "$build/versewright"
  exit
fi

(
  cd "$root"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(build_jobs)" --target versewright
)
exe="$root/build-windows/versewright.exe"
# A Wine prefix and server of the measurement's own, up for all the runs.
export WINEPREFIX="$build/wine-prefix"
"$root/scripts/wine_run.sh" --prepare "$exe"
trap '"$root/scripts/wine_run.sh" --finish "$exe"' EXIT
"$build/pause_timer" --runs "$runs" --through "$root/scripts/wine_run.sh" "$exe"
