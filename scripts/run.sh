#!/usr/bin/env bash
# Builds the program and starts it in this terminal. The plan file is written in
# the directory you run this from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

need_packages cmake make g++
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release \
  -DVERSEWRIGHT_TESTS=OFF -DVERSEWRIGHT_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-run" -j "$(build_jobs)" --target versewright >/dev/null
exec "$root/build-run/versewright"
