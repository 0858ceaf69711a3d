#!/usr/bin/env bash
# clang-tidy over the program's own sources: app/, screens/, plan/ and
# console/ with its POSIX sides (the windows/ folders are not compiled on Linux),
# with the checks of .clang-tidy, every warning an error. The files are
# checked side by side; each one's findings are shown together.
#   scripts/tidy.sh [FILE...]   default: every such file in the compile commands
# The compile commands come from the tidy preset of CMakePresets.json
# (build-tidy/, configured with clang for them alone: nothing is built).
#   TIDY_JOBS    files checked at once (default: every core)
# Exits non-zero when any file has a finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

need_packages_for build clang clang-tidy

build="$(preset_dir tidy)"
jobs="${TIDY_JOBS:-$(build_jobs)}"
if [ ! -f "$build/compile_commands.json" ]; then
  # The presets are looked up in the current directory.
  (cd "$root" && cmake --preset tidy >/dev/null)
fi

files=("$@")
if [ "${#files[@]}" -eq 0 ]; then
  while IFS= read -r file; do
    case "$file" in
      "$root"/console/windows/* | "$root"/console/*/windows/* | *_test.cpp) ;;
      "$root"/app/* | "$root"/screens/* | "$root"/plan/* | "$root"/console/*) files+=("$file") ;;
    esac
  done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u)
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "no source files in $build/compile_commands.json" >&2
  exit 1
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
status=0
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 sh -c '
  log="$1/$(printf "%s" "$3" | tr / _).log"
  clang-tidy -p "$2" --quiet "$3" >"$log" 2>&1 || { mv "$log" "$log.failed"; exit 1; }
' sh "$logs" "$build" || status=1
for failed in "$logs"/*.failed; do
  [ -e "$failed" ] || continue
  # clang-tidy's count of what it found and hid in other people's headers is noise here.
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$failed" || true
done
if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings in $(find "$logs" -name '*.failed' | wc -l) of ${#files[@]} files" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} files clean in $((SECONDS - start)) s"
