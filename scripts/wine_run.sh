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
#   scripts/wine_run.sh --finish PROGRAM.exe     stop that server and everything
#                                                of Wine running in the prefix
#   scripts/wine_run.sh --served PROGRAM.exe     status 0 when runs would use
#                                                such a server (for its tests)
# WINEPREFIX, when set, names the prefix instead. CMake uses this script as the
# cross-compiling emulator (cmake/mingw-w64.cmake), so CTest runs the Windows
# unit tests through it, against the server its wine.start fixture prepared.
#
# Why a prepared server: a Wine server that is not persistent shuts down when
# its last program ends, and a program that connects while it is going away
# dies with "wine client error:0: recvmsg: Connection reset by peer". So runs
# that may overlap or follow each other closely share one persistent server
# (--prepare ... --finish); a run without one takes a lock, has a server of its
# own and waits until that server is gone before the next run may start.
#
# The marker of a prepared server holds the server's process id, and a run
# trusts it only while that process is this prefix's Wine server: a marker left
# by a server that is gone (killed, the machine restarted, a test run cut
# short) would send every run to a server of Wine's own making, which ends
# between runs and drops the next one's connection. A run that does not trust
# the marker stops the prefix's server when it ends, so a live server must
# never be taken for a gone one: it is known by the lock it holds open in its
# own directory, not by its working directory, which is the prefix itself
# while it writes the registry out (for a tenth of a second, far longer while
# the disk is busy).
#
# Every Wine program starts without address space randomisation. Debian's
# Wine has no preloader to keep the addresses Windows programs expect free,
# and its loader sits at a fixed address just below them, so the kernel's
# randomised start of the heap (anywhere in the 1 GiB above the loader) lays
# the heap over the page Wine maps at 0x7ffe0000 in one start of several
# thousand: that program ends at once with status 1, printing only "failed to
# map the shared user data" (and not even that under WINEDEBUG=-all). Without
# randomisation the heap starts right above the loader, 47 MiB below that page.
set -euo pipefail

mode=run
case "${1:-}" in
  --init) mode=init; shift ;;
  --prepare) mode=prepare; shift ;;
  --finish) mode=finish; shift ;;
  --served) mode=served; shift ;;
esac
[ "$#" -ge 1 ] || { echo "usage: $0 [--init|--prepare|--finish|--served] PROGRAM.exe [ARGS...]" >&2; exit 2; }
if ! command -v wine >/dev/null; then
  root="$(cd "$(dirname "$0")/.." && pwd)"
  source "$root/scripts/packages.sh"
  echo "$0: wine is not installed (apt-get install $(packages_of wine | tr '\n' ' '))" >&2
  exit 1
fi

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$1")" && pwd)/wine-prefix"
fi
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG=-all
# No menus or file associations on the desktop for a throwaway prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
mkdir -p "$WINEPREFIX"
served="$WINEPREFIX/.versewright-served"

# A prefix's Wine server works in a directory of its own named after the
# prefix's device and inode (.../server-<dev>-<inode>, both in hex).
server_dir_name="server-$(stat -L -c %D "$WINEPREFIX")-$(printf %x "$(stat -L -c %i "$WINEPREFIX")")"

# Whether process $1 is alive and is this prefix's Wine server: a wineserver
# that holds its directory's lock file open, as it does for as long as it runs.
is_server() {
  [[ "$1" =~ ^[0-9]+$ ]] || return 1
  case "$(cat "/proc/$1/comm" 2>/dev/null)" in wineserver*) ;; *) return 1 ;; esac
  [ -n "$(find "/proc/$1/fd" -maxdepth 1 -lname "*/$server_dir_name/lock" -print -quit 2>/dev/null)" ]
}

# What every Wine program (wine, wineboot) runs under: no address space
# randomisation, where the system lets a program ask for that (a container's
# seccomp filter may refuse it; scripts/wine_run_test.sh then fails saying so,
# while the programs still run).
if setarch -R true 2>/dev/null; then wine_program=(setarch -R); else wine_program=(); fi

# The process id of this prefix's Wine server, if one is running.
server_pid() {
  local proc
  for proc in /proc/[0-9]*; do
    if is_server "${proc#/proc/}"; then
      echo "${proc#/proc/}"
      return 0
    fi
  done
  return 1
}

# Whether the marker names a server that is still there.
marker_trusted() {
  [ -f "$served" ] && is_server "$(cat "$served" 2>/dev/null)"
}

# Ends the prefix's server and every Wine process attached to it, and waits
# until the server has really gone.
stop_server() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}

make_prefix() {
  [ -f "$WINEPREFIX/.versewright-ready" ] && return 0
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.versewright-ready" ]; then
      "${wine_program[@]}" wineboot -i </dev/null >/dev/null 2>&1 9>&-
      touch "$WINEPREFIX/.versewright-ready"
    fi
  ) 9>"$WINEPREFIX/.versewright-lock"
}

if [ "$mode" = finish ]; then
  rm -f "$served"
  stop_server
  exit 0
fi

if [ "$mode" = served ]; then
  if marker_trusted; then exit 0; fi
  exit 1
fi

if [ "$mode" = run ] && marker_trusted; then
  exec "${wine_program[@]}" wine "$@"
fi

# From here on one at a time: a run of its own, making the prefix, or starting
# the shared server. Nothing Wine starts may keep the lock's descriptor.
exec 8>"$WINEPREFIX/.versewright-run-lock"
flock 8
# A stale marker goes: nothing trusts it, and nothing should find it again.
if [ -f "$served" ] && ! marker_trusted; then rm -f "$served"; fi

# The Wine server is started here with no terminal: one that Wine started for a
# program in a pseudo-terminal would hold that terminal open after the program
# ended. Status 2 means one is already running.
if [ "$mode" = prepare ]; then
  wineserver -p </dev/null >/dev/null 2>&1 8>&- || [ "$?" -eq 2 ]
else
  wineserver </dev/null >/dev/null 2>&1 8>&- || [ "$?" -eq 2 ]
fi
make_prefix 8>&-

case "$mode" in
  init)
    stop_server
    ;;
  prepare)
    # Wine's own services start with the first program and live as long as the
    # server; started here, with nothing of the caller's open, they never hold a
    # test's output or terminal open.
    "${wine_program[@]}" wine cmd.exe /c exit </dev/null >/dev/null 2>&1 8>&-
    pid="$(server_pid)" || { echo "$0: the Wine server for $WINEPREFIX did not stay up" >&2; exit 1; }
    echo "$pid" >"$served"
    ;;
  run)
    status=0
    "${wine_program[@]}" wine "$@" 8>&- || status=$?
    stop_server
    exit "$status"
    ;;
esac
