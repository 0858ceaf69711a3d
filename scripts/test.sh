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
# summary of every stage: its tests passed and failed, and each test skipped
# or not run with its reason, read from CTest's JUnit files
# (build-<preset>/test-results*.xml). It exits non-zero when any stage failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

need_packages cmake make g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev tmux
# GNU screen: the terminal without background-colour erase (tests/e2e/terminal_test.cpp).
need_packages screen
# The fault sweep fails system calls through strace (tests/e2e/fault_sweep_test.cpp).
need_packages strace
need_packages g++-mingw-w64-x86-64-posix googletest wine wine64 locales
# A second compiler and standard library, with the sanitizers' runtimes.
need_packages clang libc++-dev libc++abi-dev libclang-rt-dev
# The cross compilers of the machines in cmake/architectures.txt.
mapfile -t cross_compilers < <(cross_compiler_packages)
need_packages "${cross_compilers[@]}" qemu-user
# The real terminals (tests/realterm): xterm, rxvt-unicode and mlterm under Xvfb, and
# the Linux console in QEMU. The kernel is booted with an initramfs of the
# check's own, so Debian's need not be generated (INITRD=No skips that: about
# half a minute).
need_packages xvfb xterm rxvt-unicode mlterm xdotool x11-apps x11-utils
INITRD=No need_packages linux-image-amd64 busybox-static qemu-system-x86 cpio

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

# The tests of one preset: the end-to-end runs (label e2e) many at a time, all
# the others, CPU-bound, at most one a core, the two sets side by side. Each set
# leaves its JUnit file and its output in the build directory; the status says
# whether both passed.
run_tests() {  # run_tests PRESET [VARIABLE=VALUE ...]
  local dir status=0 e2e_count
  dir="$(preset_dir "$1")"
  cd "$root"
  local assignment
  for assignment in "${@:2}"; do export "${assignment?}"; done
  e2e_count="$(ctest --preset "$1" -N -L e2e 2>/dev/null | sed -n 's/^Total Tests: //p')"
  if [ "${e2e_count:-0}" -gt 0 ]; then
    ctest --preset "$1" -L e2e -j "$(($(build_jobs) * 8))" --output-junit "$dir/test-results-e2e.xml" \
      >"$dir/test-output-e2e.log" 2>&1 &
    local e2e_pid=$!
    ctest --preset "$1" -LE e2e -j "$(build_jobs)" --output-junit "$dir/test-results.xml" \
      >"$dir/test-output.log" 2>&1 || status=1
    wait "$e2e_pid" || status=1
  else
    ctest --preset "$1" -j "$(build_jobs)" --output-junit "$dir/test-results.xml" \
      >"$dir/test-output.log" 2>&1 || status=1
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
  rm -f "$dir"/test-results*.xml "$dir"/test-output*.log
  # The presets are looked up in the current directory.
  if ! (cd "$root" && cmake --preset "$stage_preset" "$@"); then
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

# Waits for every stage's tests and shows their output, stage by stage.
finish_stages() {
  local i
  for i in "${!stage_titles[@]}"; do
    [ -n "${stage_pids[$i]}" ] || continue
    if ! wait "${stage_pids[$i]}"; then stage_outcomes[$i]="tests failed"; fi
    printf '\n==== Tests of: %s ====\n\n' "${stage_titles[$i]}"
    cat "${stage_dirs[$i]}"/test-output*.log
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

# One line of counts for the JUnit files of a stage's CTest runs, then a line
# for every test that failed (with where its first failure was), was skipped or
# did not run, with the reason: a GoogleTest skip's message, the last line a
# test printed before it asked to be skipped, or CTest's own word ("Fixture
# dependency failed", "Unable to find executable").
junit_summary() {  # junit_summary FILE...
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    function attribute(line, key,    rest) {
      if (!match(line, key "=\"[^\"]*\"")) return ""
      rest = substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      return unescape(rest)
    }
    function finish() {
      if (name == "") return
      if (status == "run") passed++
      else if (status == "fail") { failed++; lines[++n] = "    failed:  " name (failure_at != "" ? " (" failure_at ")" : "") }
      else {
        why = message
        if (gtest_reason != "") why = gtest_reason
        else if (skip_at != "") why = "no reason given (" skip_at ")"
        else if (last_output != "" && message ~ /^SKIP_/) why = last_output
        if (status == "disabled") why = "disabled"
        if (message ~ /^SKIP_/ || status == "disabled") { skipped++; lines[++n] = "    skipped: " name ": " why }
        else { not_run++; lines[++n] = "    not run: " name ": " why }
      }
      name = ""
    }
    /^\t<testcase / {
      finish()
      name = attribute($0, "name"); status = attribute($0, "status")
      message = ""; gtest_reason = ""; skip_at = ""; failure_at = ""; last_output = ""; in_reason = 0; in_output = 0
      next
    }
    /^\t\t<(skipped|failure) / { message = attribute($0, "message"); next }
    {
      line = $0
      if (sub(/^\t\t<system-out>/, "", line)) in_output = 1
      if (!in_output) next
      if (sub(/<\/system-out>$/, "", line)) in_output = 0
      line = unescape(line)
      if (line ~ /^\[  SKIPPED \]/) in_reason = 0
      else if (in_reason && line != "") gtest_reason = gtest_reason (gtest_reason == "" ? "" : " ") line
      else if (line ~ /: Skipped$/) { in_reason = 1; skip_at = line; sub(/: Skipped$/, "", skip_at) }
      if (failure_at == "" && line ~ /: Failure$/) { failure_at = line; sub(/: Failure$/, "", failure_at) }
      if (line != "" && line !~ /^\[/) last_output = line
    }
    END {
      finish()
      printf "    %d passed, %d failed, %d skipped", passed, failed, skipped
      if (not_run) printf ", %d not run", not_run
      printf "\n"
      for (i = 1; i <= n; i++) print lines[i]
    }' "$@"
}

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
  junits=("${stage_dirs[$i]}"/test-results*.xml)
  if [ -f "${junits[0]}" ]; then
    junit_summary "${junits[@]}"
  else
    echo "    no tests ran"
  fi
done
if [ "$failed_stages" -gt 0 ]; then
  echo "$failed_stages of ${#stage_titles[@]} stages failed"
  exit 1
fi
echo "all ${#stage_titles[@]} stages passed"
