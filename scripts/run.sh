#!/usr/bin/env bash
# Builds the program (the run preset of CMakePresets.json, in build-run/) and
# starts it in this terminal. The plan file is written in the directory you run
# this from. While it builds (the first run, or after a
# source changed) the build's progress shows on the error output; once built,
# the program starts at once and nothing else is said.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"
build="$(preset_dir run)"

need_packages_for build

announce() {
  echo "run.sh: building the program in $build ..." >&2
}

# Configuring an existing build tree takes a fraction of a second and says
# nothing worth reading; the first one, finding the compiler, takes a few
# seconds, so it is announced before it starts.
announced=0
if [ ! -f "$build/CMakeCache.txt" ]; then
  announce
  announced=1
fi
# The presets are looked up in the current directory.
(cd "$root" && cmake --preset run >/dev/null)

# The build's progress lines ("[ 42%] Building CXX object ...") go to the error
# output as they come. A build with nothing to do lists only "Built target"
# lines; those are kept back, so a run of a built program starts silently.
# Compiler messages go to the error output directly.
show_progress() {
  local line shown="$1"
  while IFS= read -r line; do
    if [ "$shown" -eq 0 ]; then
      case "$line" in
        *"] Built target "*) continue ;;
      esac
      announce
      shown=1
    fi
    printf '%s\n' "$line" >&2
  done
}
(cd "$root" && cmake --build --preset run -j "$(build_jobs)" --target versewright) | show_progress "$announced"
exec "$build/versewright"
