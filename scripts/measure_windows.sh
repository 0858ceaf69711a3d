#!/usr/bin/env bash
# The Windows program's figures: the size of versewright.exe stripped (goal:
# under 1 MiB), the DLLs it needs (goal: only Windows' own), then its dot pauses
# under Wine as the terminal sees them (scripts/measure_pauses.sh --windows).
#   scripts/measure_windows.sh [RUNS]     RUNS: whole runs to time (default: 3)
# Exits non-zero when a figure misses its goal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

need_packages_for build mingw

(
  cd "$root"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(build_jobs)" --target versewright >/dev/null
)
exe="$(preset_dir windows)/versewright.exe"
# The cross build's own strip and objdump, as CMake found them beside its compiler.
strip="$(preset_cache_value windows CMAKE_STRIP)"
objdump="$(preset_cache_value windows CMAKE_OBJDUMP)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$strip" -o "$work/versewright.exe" "$exe"
stripped="$(stat -c %s "$work/versewright.exe")"
dlls="$("$objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }' | sort | tr '\n' ' ')"
# Windows' own: the DLLs of cmake/windows_dlls.txt.
own_dlls_only=1
cmake -DOBJDUMP="$objdump" -DPROGRAM="$exe" -P "$root/cmake/check_windows_imports.cmake" \
  >"$work/imports.log" 2>&1 || own_dlls_only=0

missed=0
echo "Windows program (${exe#"$root"/})"
if [ "$stripped" -lt 1048576 ]; then verdict=ok; else verdict=MISSED; missed=1; fi
printf '  stripped size   %8d B   goal < 1048576 B   %s\n' "$stripped" "$verdict"
if [ "$own_dlls_only" -eq 1 ]; then verdict=ok; else verdict=MISSED; missed=1; fi
printf '  DLLs it needs   %s  goal: only Windows'"'"' own   %s\n' "$dlls" "$verdict"
[ "$own_dlls_only" -eq 1 ] || cat "$work/imports.log" >&2
echo
"$root/scripts/measure_pauses.sh" --windows "${1:-3}" || missed=1
exit "$missed"
