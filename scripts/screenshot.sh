#!/usr/bin/env bash
# Draws the README's picture, docs/screen.svg: the program's real title screen,
# run in a pseudo-terminal and read back with its colours (tests/e2e/screen_svg).
#   scripts/screenshot.sh            rewrite docs/screen.svg
#   scripts/screenshot.sh OUT.svg    write the picture elsewhere
#   scripts/screenshot.sh --check    draw it afresh and fail unless it is
#                                    well-formed, renders, and matches docs/screen.svg
# It builds in the release preset's build/, the test command's own: a build/
# already configured is used as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

committed="$root/docs/screen.svg"
check=0
output="$committed"
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  -*) echo "usage: scripts/screenshot.sh [--check | OUT.svg]" >&2; exit 2 ;;
  *) output="$1" ;;
esac

groups=(build test-libraries svg)
[ "$check" -eq 1 ] && groups+=(svg-render)
need_packages_for "${groups[@]}"

build="$(preset_dir release)"
# The presets are looked up in the current directory.
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset release >/dev/null)
fi
(cd "$root" && cmake --build --preset release -j "$(build_jobs)" --target versewright screen_svg >/dev/null)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/screen_svg" --screen title "$work/screen.svg"
xmllint --noout "$work/screen.svg"

if [ "$check" -eq 1 ]; then
  # A renderer must accept it, not only an XML parser.
  rsvg-convert "$work/screen.svg" -o "$work/screen.png"
  if ! cmp -s "$work/screen.svg" "$committed"; then
    diff "$committed" "$work/screen.svg" | head -n 20 >&2 || true
    echo "docs/screen.svg no longer shows the program's title screen: run scripts/screenshot.sh" >&2
    exit 1
  fi
  echo "docs/screen.svg matches the program's title screen"
else
  mkdir -p "$(dirname "$output")"
  cp "$work/screen.svg" "$output"
  echo "$output"
fi
