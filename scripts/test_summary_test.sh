#!/usr/bin/env bash
# Tests scripts/test_summary.sh on a throwaway CTest project whose tests end
# every way a test can: every failure says how it ended and what it printed
# last, or that it printed nothing, and a skip says why.
#   scripts/test_summary_test.sh
set -euo pipefail
summary="$(cd "$(dirname "$0")" && pwd)/test_summary.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(summary_cases NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
add_test(NAME silent COMMAND sh -c "exit 3")
add_test(NAME talks COMMAND sh -c "for i in 1 2 3 4 5 6 7; do echo line \$i; done; exit 5")
add_test(NAME gtest_failure COMMAND sh -c "echo '[ RUN      ] a.b'; echo 'a_test.cpp:12: Failure'; echo 'Expected: 1 < 2'; echo '[  FAILED  ] a.b (0 ms)'; echo ' 1 FAILED TEST'; exit 1")
add_test(NAME killed COMMAND sh -c "kill -KILL \$\$")
add_test(NAME slow COMMAND sleep 30)
set_tests_properties(slow PROPERTIES TIMEOUT 1)
add_test(NAME skips COMMAND sh -c "echo 'no tmux here: skipped'; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
EOF
cmake -S "$work/project" -B "$work/build" >/dev/null
# As scripts/test.sh runs a set: from a directory of its own, in dashboard mode.
set_dir="$work/build/testing/all"
mkdir -p "$set_dir"
printf 'subdirs([==[%s]==])\n' "$work/build" >"$set_dir/CTestTestfile.cmake"
if ctest --test-dir "$set_dir" -T Test --no-compress-output -j 8 --output-junit "$set_dir/junit.xml" \
  >"$work/ctest.log" 2>&1; then
  fail "ctest passed a set with failing tests"
fi
"$summary" "$set_dir" >"$work/summary" || fail "test_summary.sh ended with status $?"

expect() {  # expect WHAT LINE...: the summary holds these lines, in this order, one after the other
  local what="$1"
  shift
  local expected
  expected="$(printf '%s\n' "$@")"
  if [ "$(grep -xF -A $(($# - 1)) -- "$1" "$work/summary")" != "$expected" ]; then
    fail "$what: expected the lines
$expected"
  fi
}
expect "the counts" "    1 passed, 5 failed, 1 skipped"
expect "a test that printed nothing" "    failed:  silent: exit status 3, printed nothing"
expect "a test that printed" \
  "    failed:  talks: exit status 5; its last lines:" \
  "               | line 3" "               | line 4" "               | line 5" \
  "               | line 6" "               | line 7"
expect "a GoogleTest failure, past GoogleTest's own lines" \
  "    failed:  gtest_failure (a_test.cpp:12): exit status 1; its last lines:" \
  "               | a_test.cpp:12: Failure" "               | Expected: 1 < 2"
expect "a test killed by a signal" "    failed:  killed: ended by a signal (Subprocess killed), printed nothing"
expect "a test that ran out of time" "    failed:  slow: timed out after 1 s, printed nothing"
expect "a skip" "    skipped: skips: no tmux here: skipped"
if [ "$failures" -gt 0 ]; then
  echo "the summary was:" >&2
  cat "$work/summary" >&2
  exit 1
fi
echo "test_summary.sh: every failure says how it ended and what it printed last, or that it printed nothing"
