#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one for a bounded time, starting from the seed corpus in fuzz/corpus/.
#   scripts/fuzz.sh [TARGET...]        default: read_number_fuzz sequence_fuzz line_editor_fuzz
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_BUILD     build directory (default build-fuzz)
# Exits non-zero when a target crashes, hangs, leaks or runs out of memory; the
# input that did it is kept in $FUZZ_BUILD/artifacts/ and should become a
# regression test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

# Whatever clang Debian ships; libclang-rt-dev brings the runtimes of that same version.
need_packages cmake make clang libclang-rt-dev pkg-config libvterm-dev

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

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-$root/build-fuzz}"
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(read_number_fuzz sequence_fuzz line_editor_fuzz)

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVERSEWRIGHT_FUZZ=ON -DVERSEWRIGHT_TESTS=OFF -DVERSEWRIGHT_BENCHMARKS=OFF -DVERSEWRIGHT_WERROR=ON
fi
cmake --build "$build" -j "$(build_jobs)" --target "${targets[@]}"

# A longest input per target: a few answers' worth for the whole sequence, more for
# the reader so long tokens get tried.
max_len_of() {
  case "$1" in
    read_number_fuzz) echo 4096 ;;
    *) echo 1024 ;;
  esac
}

# A smaller quarantine than AddressSanitizer's default keeps the resident size
# meaningful for -rss_limit_mb.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for target in "${targets[@]}"; do
  # New inputs go to the build tree; the repository keeps only the small seed set.
  work="$build/corpus/$target"
  artifacts="$build/artifacts"
  mkdir -p "$work" "$artifacts"
  echo "== $target for ${seconds}s"
  if ! "$build/$target" "$work" "$root/fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len="$(max_len_of "$target")" \
      -rss_limit_mb=512 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-"; then
    echo "$target failed; the input is in $artifacts/" >&2
    status=1
  fi
done
exit "$status"
