#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one for a bounded time, starting from the seed corpus in fuzz/corpus/.
#   scripts/fuzz.sh [TARGET...]        default: read_number_fuzz sequence_fuzz line_editor_fuzz
#   scripts/fuzz.sh --build-only [TARGET...]   build them, run nothing
#   FUZZ_SECONDS   seconds each target runs (default 60); the targets run side
#                  by side, one a core, so a run takes about FUZZ_SECONDS for
#                  as many targets as there are cores
#   FUZZ_RUNS=fixed  each target tries a fixed number of inputs instead (about
#                  40 s of one core of the development machine; runs_of below),
#                  however long that takes: for CI, which runs the fuzzers
#                  beside other work on whatever the cores leave idle, so that
#                  they do the same work whenever they get the cores
# The targets are built by the fuzz preset of CMakePresets.json, in build-fuzz/.
# Exits non-zero when a target crashes, hangs, leaks or runs out of memory; the
# input that did it is kept in build-fuzz/artifacts/ and should become a
# regression test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

# Whatever clang Debian ships; libclang-rt-dev brings the runtimes of that same version.
need_packages_for build clang test-libraries

# libFuzzer and the sanitizer runtimes come apart from the compiler, so ask the
# compiler where its own runtimes live and make sure they are there before
# building anything. Older clangs name them libclang_rt.<name>-<arch>.a, newer
# ones keep libclang_rt.<name>.a in a directory of their target.
runtime_dir="$(clang++ --print-runtime-dir)"
triple="$(clang++ -print-target-triple)"
missing=()
for runtime in fuzzer asan ubsan_standalone; do
  if [ ! -f "$runtime_dir/libclang_rt.$runtime-${triple%%-*}.a" ] && [ ! -f "$runtime_dir/libclang_rt.$runtime.a" ]; then
    missing+=("libclang_rt.$runtime")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "$(clang++ --version | head -n 1) cannot build the fuzz targets:" >&2
  echo "  ${missing[*]} missing from $runtime_dir" >&2
  echo "  (libFuzzer and the sanitizer runtimes; on Debian they come with libclang-rt-dev," >&2
  echo "  or libclang-rt-N-dev for clang N, which must match the clang++ above)" >&2
  exit 1
fi

build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
seconds="${FUZZ_SECONDS:-60}"
build="$(preset_dir fuzz)"
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(read_number_fuzz sequence_fuzz line_editor_fuzz)

# The presets are looked up in the current directory.
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset fuzz)
fi
(cd "$root" && cmake --build --preset fuzz -j "$(build_jobs)" --target "${targets[@]}")
! $build_only || exit 0

# A longest input per target: a few answers' worth for the whole sequence, more for
# the reader so long tokens get tried.
max_len_of() {
  case "$1" in
    read_number_fuzz) echo 4096 ;;
    *) echo 1024 ;;
  esac
}

# The inputs a target tries with FUZZ_RUNS=fixed, in about 40 s of one core.
runs_of() {
  case "$1" in
    read_number_fuzz) echo 700000 ;;
    sequence_fuzz) echo 70000 ;;
    # Checked on a terminal emulator after every key: a long answer edited in
    # its middle takes a good part of a second.
    line_editor_fuzz) echo 2500 ;;
    *) echo 50000 ;;
  esac
}

# A smaller quarantine than AddressSanitizer's default keeps the resident size
# meaningful for -rss_limit_mb.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# How long a target runs: a number of inputs or a time.
budget_of() {
  if [ "${FUZZ_RUNS:-}" = fixed ]; then echo "-runs=$(runs_of "$1")"; else echo "-max_total_time=$seconds"; fi
}
# A single input that takes longer than this is a hang. Beside other work, at
# the lowest priority, a fuzzer may wait long for a core: the limit is wall
# time, so it is wider there.
timeout_of() {
  if [ "${FUZZ_RUNS:-}" = fixed ]; then echo 120; else echo 10; fi
}
budget_words() {
  if [ "${FUZZ_RUNS:-}" = fixed ]; then echo "$(runs_of "$1") inputs"; else echo "${seconds}s"; fi
}

# One target's run, its output kept apart so that side by side runs do not mix.
fuzz_one() {  # fuzz_one TARGET
  local target="$1"
  # New inputs go to the build tree; the repository keeps only the small seed set.
  local work="$build/corpus/$target" artifacts="$build/artifacts"
  mkdir -p "$work" "$artifacts"
  "$build/$target" "$work" "$root/fuzz/corpus/$target" \
    "$(budget_of "$target")" -max_len="$(max_len_of "$target")" \
    -rss_limit_mb=512 -timeout="$(timeout_of)" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" >"$build/$target.log" 2>&1
}

# A target a core at most, the rest waiting their turn; each leaves its
# outcome beside its log.
cores="$(build_jobs)"
running() {
  local target count=0
  for target in "${targets[@]}"; do
    [ -f "$build/$target.log" ] && [ ! -f "$build/$target.outcome" ] && count=$((count + 1))
  done
  echo "$count"
}
for target in "${targets[@]}"; do rm -f "$build/$target.log" "$build/$target.outcome"; done
for target in "${targets[@]}"; do
  while [ "$(running)" -ge "$cores" ]; do wait -n || true; done
  echo "== $target for $(budget_words "$target")"
  : >"$build/$target.log"
  # The outcome is written once the run is over: its file's being there says so.
  (if fuzz_one "$target"; then outcome=passed; else outcome=failed; fi
   echo "$outcome" >"$build/$target.outcome") &
done
wait
status=0
for target in "${targets[@]}"; do
  echo "== $target: $(cat "$build/$target.outcome")"
  if [ "$(cat "$build/$target.outcome")" = passed ]; then
    # The closing figures; the whole log stays in the build tree.
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
  else
    cat "$build/$target.log" >&2
    echo "$target failed; the input is in $build/artifacts/" >&2
    status=1
  fi
done
exit "$status"
