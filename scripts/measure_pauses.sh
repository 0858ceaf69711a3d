#!/usr/bin/env bash
# Times the program's dot pauses as its terminal sees them and prints actual,
# nominal and actual / nominal for the 80-, 170- and 40-tick pauses (goal:
# every ratio within 1.000 +- 0.001). Each run lasts about 22 s.
#   scripts/measure_pauses.sh [--windows] [RUNS]
#   --windows  time the Windows program (the windows preset's build-windows/
#              versewright.exe) under Wine instead of the POSIX one
#   RUNS       whole runs to time (default: 3)
# The program and the timer are the release preset's (build/), the build the
# test command makes.
# Exits non-zero when a ratio misses the goal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

windows=0
if [ "${1:-}" = --windows ]; then
  windows=1
  shift
fi

need_packages_for build test-libraries
[ "$windows" -eq 0 ] || need_packages_for mingw googletest wine

build="$(preset_dir release)"
runs="${1:-3}"
# The presets are looked up in the current directory.
(
  cd "$root"
  [ -f "$build/CMakeCache.txt" ] || cmake --preset release
  cmake --build --preset release -j "$(build_jobs)" --target versewright pause_timer
)

if [ "$windows" -eq 0 ]; then
  "$build/pause_timer" --runs "$runs" "$build/versewright"
  exit
fi

(
  cd "$root"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(build_jobs)" --target versewright
)
exe="$(preset_dir windows)/versewright.exe"
# A Wine prefix and server of the measurement's own, up for all the runs.
export WINEPREFIX="$build/measure-wine-prefix"
"$root/scripts/wine_run.sh" --prepare "$exe"
trap '"$root/scripts/wine_run.sh" --finish "$exe"' EXIT
"$build/pause_timer" --runs "$runs" --through "$root/scripts/wine_run.sh" "$exe"
