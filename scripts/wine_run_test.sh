#!/usr/bin/env bash
# Tests scripts/wine_run.sh's marker of a prepared Wine server: it holds the
# server's process id, and a marker whose process is gone, or is not that
# prefix's Wine server, is not trusted, while one of a live server is, even as
# the server works in another directory; and the Wine programs of the prefix
# run without address space randomisation. CTest runs it in the windows build with
# the server its wine.start fixture prepared.
#   scripts/wine_run_test.sh PROGRAM.exe
set -euo pipefail
run="$(cd "$(dirname "$0")" && pwd)/wine_run.sh"
program="$1"
prefix="${WINEPREFIX:-$(cd "$(dirname "$program")" && pwd)/wine-prefix}"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The prepared server's marker: its process id, trusted.
pid="$(cat "$prefix/.versewright-served")"
case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
  wineserver*) ;;
  *) fail "the marker holds '$pid', which is no Wine server" ;;
esac
WINEPREFIX="$prefix" "$run" --served "$program" || fail "the marker of the running server is not trusted"

# Markers in a prefix of their own that must not be trusted (nothing is run in
# it, so nothing of Wine starts there).
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
untrusted() {
  printf '%s' "$2" >"$scratch/.versewright-served"
  if WINEPREFIX="$scratch" "$run" --served "$program"; then fail "$1 is trusted"; fi
}
sleep 0 &
gone=$!
wait "$gone"
untrusted "a marker whose process is gone" "$gone"
untrusted "a marker of a live process that is no Wine server" "$$"
untrusted "a marker of another prefix's Wine server" "$pid"
untrusted "an empty marker" ""
untrusted "a marker with no number" "served"

# A live server is trusted whatever its working directory: it works in the
# prefix itself while it writes the registry out. Stand-ins, copies of sleep
# named wineserver: one in the scratch prefix holding the lock of the scratch
# prefix's server directory open, as a server does, and one holding none.
server_dir="$scratch/server-root/server-$(stat -L -c %D "$scratch")-$(printf %x "$(stat -L -c %i "$scratch")")"
mkdir -p "$server_dir" "$scratch/bin"
: >"$server_dir/lock"
cp "$(command -v sleep)" "$scratch/bin/wineserver"
(cd "$scratch" && exec "$scratch/bin/wineserver" 60 7<"$server_dir/lock") &
saving=$!
(cd "$scratch" && exec "$scratch/bin/wineserver" 60) &
lockless=$!
trap 'kill "$saving" "$lockless" 2>/dev/null || true; rm -rf "$scratch"' EXIT
printf '%s' "$saving" >"$scratch/.versewright-served"
WINEPREFIX="$scratch" "$run" --served "$program" ||
  fail "the marker of a live server working in its prefix (as while it writes the registry) is not trusted"
untrusted "a marker of a wineserver that holds no lock of this prefix" "$lockless"

# Every Wine program of the prepared prefix (Wine's services, started with the
# server, each a process of Wine's loader) runs without address space
# randomisation (personality ADDR_NO_RANDOMIZE, 0x0040000), so its heap never
# lies where Wine maps the shared user data.
checked=0
refused=""
setarch -R true 2>/dev/null ||
  refused=" (this system refuses setarch -R, as a container's seccomp filter may: there one start of several thousand fails)"
for environ in /proc/[0-9]*/environ; do
  proc="${environ%/environ}"
  grep -qxz "WINEPREFIX=$prefix" "$environ" 2>/dev/null || continue
  case "$(readlink "$proc/exe" 2>/dev/null)" in */wine | */wine64 | */wine64-preloader) ;; *) continue ;; esac
  personality="$(cat "$proc/personality" 2>/dev/null)" || continue
  checked=$((checked + 1))
  (( 0x$personality & 0x0040000 )) ||
    fail "Wine's $(cat "$proc/comm") (process ${proc#/proc/}) runs with its addresses randomised$refused"
done
[ "$checked" -gt 0 ] || fail "no Wine program runs in $prefix to check"

[ "$failures" -eq 0 ] && echo "wine_run.sh: the served marker is trusted only for its own live server, and Wine runs unrandomised"
exit $((failures > 0))
