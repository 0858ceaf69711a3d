#!/usr/bin/env bash
# Tests scripts/wine_run.sh's marker of a prepared Wine server: it holds the
# server's process id, and a marker whose process is gone, or is not that
# prefix's Wine server, is not trusted. CTest runs it in the windows build with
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

[ "$failures" -eq 0 ] && echo "wine_run.sh: the served marker is trusted only for its own live server"
exit $((failures > 0))
