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

need_packages cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64

(
  cd "$root"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(build_jobs)" --target versewright >/dev/null
)
exe="$(preset_dir windows)/versewright.exe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-strip -o "$work/versewright.exe" "$exe"
stripped="$(stat -c %s "$work/versewright.exe")"
dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' | sort | tr '\n' ' ')"
# Windows' own: the DLLs of cmake/windows_dlls.txt.
own_dlls_only=1
cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM="$exe" -P "$root/cmake/check_windows_imports.cmake" \
  >"$work/imports.log" 2>&1 || own_dlls_only=0

missed=0
echo "Windows program (build-windows/versewright.exe)"
if [ "$stripped" -lt 1048576 ]; then verdict=ok; else verdict=MISSED; missed=1; fi
printf '  stripped size   %8d B   goal < 1048576 B   %s\n' "$stripped" "$verdict"
if [ "$own_dlls_only" -eq 1 ]; then verdict=ok; else verdict=MISSED; missed=1; fi
printf '  DLLs it needs   %s  goal: only Windows'"'"' own   %s\n' "$dlls" "$verdict"
[ "$own_dlls_only" -eq 1 ] || cat "$work/imports.log" >&2
echo
"$root/scripts/measure_pauses.sh" --windows "${1:-3}" || missed=1
exit "$missed"
