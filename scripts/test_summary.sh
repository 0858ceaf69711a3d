#!/usr/bin/env bash
# Sums up what CTest recorded of one or more sets of tests: a line of counts,
# then a line for every test that failed, was skipped or did not run.
#   scripts/test_summary.sh SET_DIR...
# A SET_DIR is where scripts/test.sh ran one set of a preset's tests in
# CTest's dashboard mode (ctest --test-dir SET_DIR -T Test --output-junit
# SET_DIR/junit.xml): junit.xml holds each test's output, Testing/<tag>/Test.xml
# its exit status, which the JUnit file lacks.
#
# A failed test's line says where its first failure was (a GoogleTest
# "file:line: Failure"), how it ended (its exit status, the signal, or the
# time-out) and either its last lines or that it printed nothing. A skip or a
# test not run gives its reason: a GoogleTest skip's message, the last line a
# test printed before it asked to be skipped, or CTest's own word ("Fixture
# dependency failed", "Unable to find executable").
set -euo pipefail

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# NAME<TAB>EXIT CODE<TAB>EXIT VALUE of every test a dashboard record names as
# failed: "Failed" and the status, or CTest's word for how it ended otherwise
# ("Timeout", "SEGFAULT", "Subprocess killed", ...).
exit_statuses() {  # exit_statuses TEST.XML...
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    function element(line, tag) {
      sub(".*<" tag ">", "", line); sub("</" tag ">.*", "", line)
      return unescape(line)
    }
    /<Test Status="/ {
      status = $0; sub(/.*<Test Status="/, "", status); sub(/".*/, "", status)
      name = ""; code = ""; value = ""; want = ""
      next
    }
    name == "" && /<Name>/ { name = element($0, "Name"); next }
    /<NamedMeasurement .*name="Exit Code"/ { want = "code"; next }
    /<NamedMeasurement .*name="Exit Value"/ { want = "value"; next }
    want != "" && /<Value>/ {
      if (want == "code") code = element($0, "Value"); else value = element($0, "Value")
      want = ""
      next
    }
    /<\/Test>/ { if (status == "failed") print name "\t" code "\t" value }
  ' "$@"
}

records=()
junits=()
for set_dir in "$@"; do
  set_dir="${set_dir%/}"
  [ -f "$set_dir/junit.xml" ] || continue
  junits+=("$set_dir/junit.xml")
  tag="$(head -n 1 "$set_dir/Testing/TAG" 2>/dev/null || true)"
  [ -z "$tag" ] || [ ! -f "$set_dir/Testing/$tag/Test.xml" ] || records+=("$set_dir/Testing/$tag/Test.xml")
done
if [ "${#junits[@]}" -eq 0 ]; then
  echo "    no tests ran"
  exit 0
fi
: >"$work/exits"
[ "${#records[@]}" -eq 0 ] || exit_statuses "${records[@]}" >"$work/exits"

awk -v exits="$work/exits" '
  BEGIN {
    FS = "\t"
    while ((getline record < exits) > 0) {
      split(record, field, "\t")
      exit_code[field[1]] = field[2]; exit_value[field[1]] = field[3]
    }
    FS = " "
  }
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
  # How a failed test ended, in words.
  function ending(    code) {
    if (!(name in exit_code)) return "its exit status not recorded"
    code = exit_code[name]
    if (code == "Failed") return "exit status " exit_value[name]
    if (code == "Timeout") return "timed out after " int(time + 0.5) " s"
    return "ended by a signal (" code ")"
  }
  function failed_lines(    what, from, count, i, kept) {
    what = "    failed:  " name (failure_at != "" ? " (" failure_at ")" : "") ": " ending()
    if (message != "") what = what ", " message
    if (printed == 0) { lines[++n] = what ", printed nothing"; return }
    lines[++n] = what "; its last lines:"
    # The last lines the test wrote itself, past the progress and closing lines
    # of GoogleTest; those alone where it wrote nothing else.
    count = (own > 0) ? own : printed
    from = (count > 5) ? count - 4 : 1
    for (i = from; i <= count; i++) {
      kept = (own > 0) ? own_tail[i % 5] : tail[i % 5]
      lines[++n] = "               | " substr(kept, 1, 200)
    }
  }
  function finish() {
    if (name == "") return
    if (status == "run") passed++
    else if (status == "fail") { failed++; failed_lines() }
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
    name = attribute($0, "name"); status = attribute($0, "status"); time = attribute($0, "time")
    message = ""; gtest_reason = ""; skip_at = ""; failure_at = ""; last_output = ""; in_reason = 0; in_output = 0
    printed = 0; own = 0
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
    if (line ~ /^[[:space:]]*$/) next
    tail[++printed % 5] = line
    if (line !~ /^\[[ =A-Z-]+\]/ && line !~ /^ *[0-9]+ FAILED TESTS?$/) own_tail[++own % 5] = line
  }
  END {
    finish()
    printf "    %d passed, %d failed, %d skipped", passed, failed, skipped
    if (not_run) printf ", %d not run", not_run
    printf "\n"
    for (i = 1; i <= n; i++) print lines[i]
  }' "${junits[@]}"
