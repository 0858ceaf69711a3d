#!/usr/bin/env bash
# Runs a Windows program of this project under Wine, in a throwaway Wine prefix
# (by default beside the program in the build tree), so no run touches ~/.wine
# and deleting the build deletes the prefix. The prefix is made once, by
# whichever run comes first; runs started meanwhile wait for it.
#   scripts/wine_run.sh PROGRAM.exe [ARGS...]   run it
#   scripts/wine_run.sh --init PROGRAM.exe       only make the prefix
#   scripts/wine_run.sh --prepare PROGRAM.exe    make the prefix and start a Wine
#                                                server and Wine's services, which
#                                                stay up until --finish
#   scripts/wine_run.sh --finish PROGRAM.exe     stop that server
# WINEPREFIX, when set, names the prefix instead. CMake uses this script as the
# cross-compiling emulator (cmake/mingw-w64.cmake), so CTest runs the Windows
# unit tests through it.
set -euo pipefail

mode=run
case "${1:-}" in
  --init) mode=init; shift ;;
  --prepare) mode=prepare; shift ;;
  --finish) mode=finish; shift ;;
esac
[ "$#" -ge 1 ] || { echo "usage: $0 [--init|--prepare|--finish] PROGRAM.exe [ARGS...]" >&2; exit 2; }
command -v wine >/dev/null || { echo "$0: wine is not installed (apt-get install wine wine64)" >&2; exit 1; }

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$1")" && pwd)/wine-prefix"
fi
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG=-all
# No menus or file associations on the desktop for a throwaway prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
mkdir -p "$WINEPREFIX"

if [ "$mode" = finish ]; then
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  exit 0
fi

# The Wine server is started here with no terminal: one that Wine started for a
# program in a pseudo-terminal would hold that terminal open after the program
# ended. Status 2 means one is already running.
if [ "$mode" = prepare ]; then
  wineserver -p </dev/null >/dev/null 2>&1 || [ "$?" -eq 2 ]
else
  wineserver </dev/null >/dev/null 2>&1 || [ "$?" -eq 2 ]
fi

if [ ! -f "$WINEPREFIX/.versewright-ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.versewright-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1
      touch "$WINEPREFIX/.versewright-ready"
    fi
  ) 9>"$WINEPREFIX/.versewright-lock"
fi

[ "$mode" = init ] && exit 0
if [ "$mode" = prepare ]; then
  # Wine's own services start with the first program and live as long as the
  # server; started here, they too stay clear of the terminals of the runs.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  exit 0
fi
exec wine "$@"
