#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: unit tests,
# the plan invariants and the end-to-end runs in a pseudo-terminal, for the
# POSIX program, for the Windows program (cross-built with MinGW-w64, its unit
# tests and end-to-end runs under Wine), for the ARM programs (cross-built
# for arm64 and armhf, their unit tests, the plan invariants with the pairs
# sampled and a few end-to-end runs under qemu-user), and for the native
# program once more through clang and libc++, every test under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh [PRESET]   a preset from CMakePresets.json: release (the
#                              default, in build/: everything above, the
#                              Windows and ARM programs first, with the presets
#                              windows, linux-arm64 and linux-armhf, and clang
#                              last, each in build-<preset>/), or one preset
#                              alone: debug, sanitize (gcc's ASan + UBSan),
#                              clang
#   CMAKE_ARGS  extra configure options for the native build, e.g.
#               -DVERSEWRIGHT_BENCHMARKS=OFF
#
# Each stage (a program: its build and its tests) opens with a heading, and a
# failed stage does not stop the ones after it. The command ends with one
# summary of every stage (scripts/test_summary.sh): its tests passed and
# failed, each failure with how it ended and its last lines (or that it printed
# nothing), and each test skipped or not run with its reason, read from what
# CTest recorded in build-<preset>/testing/. It exits non-zero when any stage
# failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

# Everything any test needs, installed before the first build: no test
# installs anything (cmake/debian_packages.txt has what each group is for), and
# the cross compilers of the machines in cmake/architectures.txt.
need_packages_for build test-libraries tmux screen strace mingw googletest wine locales clang qemu-user \
  xterm urxvt mlterm linux-console
mapfile -t cross_compilers < <(cross_compiler_packages)
need_packages "${cross_compilers[@]}"

preset="${1:-release}"

# ==== Stages ====

# A stage is one preset: its program and tests built, then its tests run. The
# tests of a stage run in the background while the next stage builds, so the
# cores never wait: a build is CPU-bound, while the end-to-end runs mostly wait
# on the program's real pauses and the emulated unit tests on one core each.
# The builds step aside for the tests running meanwhile (nice), so no test is
# starved by a compiler. Each stage's test output is kept in its build
# directory and shown under the stage's heading once its tests are over.

stage_titles=()
stage_outcomes=()  # "passed", or what failed
stage_dirs=()
stage_pids=()      # of the stage's tests in the background, or "" when none ran

# One set of a preset's tests, run from a directory of its own,
# BUILD/testing/SET/, whose CTestTestfile.cmake names the build tree: two sets
# running side by side then keep apart what CTest records in Testing/ (each
# test's exit status in the dashboard record, Test.xml; the last log; the cost
# data), which in the build tree itself they would write over each other's.
# The set leaves there its JUnit file (junit.xml) and its output (output.log).
run_test_set() {  # run_test_set PRESET SET JOBS [CTEST_OPTION ...]
  local set_dir
  set_dir="$(preset_dir "$1")/testing/$2"
  rm -rf "$set_dir"
  mkdir -p "$set_dir"
  printf 'subdirs([==[%s]==])\n' "$(preset_dir "$1")" >"$set_dir/CTestTestfile.cmake"
  ctest --preset "$1" --test-dir "$set_dir" -T Test --no-compress-output -j "$3" "${@:4}" \
    --output-junit "$set_dir/junit.xml" >"$set_dir/output.log" 2>&1
}

# The tests of one preset: the end-to-end runs (label e2e) many at a time, all
# the others, CPU-bound, at most one a core, the two sets side by side. The
# status says whether both passed.
run_tests() {  # run_tests PRESET [VARIABLE=VALUE ...]
  local status=0 e2e_count
  cd "$root"
  local assignment
  for assignment in "${@:2}"; do export "${assignment?}"; done
  e2e_count="$(ctest --preset "$1" -N -L e2e 2>/dev/null | sed -n 's/^Total Tests: //p')"
  if [ "${e2e_count:-0}" -gt 0 ]; then
    run_test_set "$1" e2e "$(($(build_jobs) * 8))" -L e2e &
    local e2e_pid=$!
    run_test_set "$1" others "$(build_jobs)" -LE e2e || status=1
    wait "$e2e_pid" || status=1
  else
    run_test_set "$1" all "$(build_jobs)" || status=1
  fi
  return "$status"
}

# Configures and builds one preset under a heading, then starts its tests in
# the background (with the variables of STAGE_TEST_ENVIRONMENT, if any, in
# their environment); nothing here stops the command.
run_stage() {  # run_stage TITLE PRESET [CONFIGURE_OPTION ...]
  local title="$1" stage_preset="$2"
  shift 2
  local test_environment=()
  # shellcheck disable=SC2206  # a list of VARIABLE=VALUE words
  [ -z "${STAGE_TEST_ENVIRONMENT:-}" ] || test_environment=($STAGE_TEST_ENVIRONMENT)
  local dir outcome=passed pid=""
  dir="$(preset_dir "$stage_preset")"
  printf '\n==== %s (preset %s, in %s/) ====\n\n' "$title" "$stage_preset" "$(basename "$dir")"
  rm -rf "$dir/testing"
  # The presets are looked up in the current directory. A build directory made
  # before a preset changed its toolchain file keeps the old one, and
  # configuring it fails when that file has gone: it is tried once more from a
  # fresh cache (the build's objects stay).
  if ! (cd "$root" && cmake --preset "$stage_preset" "$@") &&
     ! { [ -f "$dir/CMakeCache.txt" ] &&
         echo "-- configuring $(basename "$dir")/ again from a fresh cache" &&
         (cd "$root" && cmake --preset "$stage_preset" --fresh "$@"); }; then
    outcome="configuring failed"
  elif ! (cd "$root" && nice -n 10 cmake --build --preset "$stage_preset" -j "$(build_jobs)"); then
    outcome="the build failed"
  else
    echo "-- built; its tests run in the background, their output follows once all are built"
    run_tests "$stage_preset" "${test_environment[@]}" &
    pid=$!
  fi
  stage_titles+=("$title")
  stage_outcomes+=("$outcome")
  stage_dirs+=("$dir")
  stage_pids+=("$pid")
}

# Waits for every stage's tests and shows their output, stage by stage, less
# the lines of CTest's dashboard mode that say nothing here (no dashboard is
# configured: no site, no build name).
finish_stages() {
  local i
  for i in "${!stage_titles[@]}"; do
    [ -n "${stage_pids[$i]}" ] || continue
    if ! wait "${stage_pids[$i]}"; then stage_outcomes[$i]="tests failed"; fi
    printf '\n==== Tests of: %s ====\n\n' "${stage_titles[$i]}"
    sed -E -e '/^Internal ctest changing into directory: /d' -e '/^Cannot find file: .*DartConfiguration\.tcl$/d' \
      -e '/^   (Site|Build name): /d' -e '/^Create new tag: /d' "${stage_dirs[$i]}"/testing/*/output.log
  done
}

# The cross-built programs first: the native end-to-end tests run them too
# (under Wine, under QEMU), and with them asked for they fail rather than skip
# when one is missing. The debug and sanitizer runs are about the native build
# and leave them out.
if [ "$preset" = release ]; then
  export VERSEWRIGHT_REQUIRE_WINDOWS=1 VERSEWRIGHT_REQUIRE_ARM=1
  run_stage "The Windows program, its unit tests under Wine" windows
  # The table on a descriptor of its own: the stages' builds and tests keep the
  # script's standard input.
  while read -r arch _ <&3; do
    run_stage "The $arch program, its unit tests under QEMU" "linux-$arch"
  done 3< <(architectures)
fi
native_title="The native program: unit tests, plan invariants, end-to-end runs"
[ "$preset" != release ] || native_title+=" (the Windows and ARM programs' too)"
case "$preset" in
  sanitize) native_title+=", under ASan and UBSan" ;;
  clang) native_title+=", through clang and libc++ under ASan and UBSan" ;;
  debug) native_title+=", debug build" ;;
esac
# shellcheck disable=SC2086  # CMAKE_ARGS is a list of options
run_stage "$native_title" "$preset" ${CMAKE_ARGS:-}
# The same sources and tests through clang and LLVM's libc++, and the whole
# suite under AddressSanitizer and UndefinedBehaviorSanitizer there. The plan
# invariants check every 31st count and pair: the release build checked them
# all, and the sanitizers make each plan slow.
if [ "$preset" = release ]; then
  STAGE_TEST_ENVIRONMENT="VERSEWRIGHT_INVARIANT_STRIDE=31" \
    run_stage "The native program through clang and libc++, every test under ASan and UBSan" clang
fi
finish_stages

# ==== Summary ====

echo
echo "==== Summary ===="
failed_stages=0
for i in "${!stage_titles[@]}"; do
  outcome="${stage_outcomes[$i]}"
  if [ "$outcome" = passed ]; then
    echo "passed: ${stage_titles[$i]}"
  else
    echo "FAILED: ${stage_titles[$i]}: $outcome"
    failed_stages=$((failed_stages + 1))
  fi
  "$root/scripts/test_summary.sh" "${stage_dirs[$i]}"/testing/*/
done
if [ "$failed_stages" -gt 0 ]; then
  echo "$failed_stages of ${#stage_titles[@]} stages failed"
  exit 1
fi
echo "all ${#stage_titles[@]} stages passed"
