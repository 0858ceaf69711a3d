#!/usr/bin/env bash
# Measures the project's figures and writes them where they are kept: each
# figure's row in docs/figures.tsv (its command, the sources it was measured on,
# the result and the goal), then docs/FIGURES.md made afresh from that file. A
# row is only ever written by a measurement, never by hand.
#   scripts/figures.sh [GROUP ...]   default: resources pauses windows keys tidy fuzz clang
#     resources  scripts/measure_resources.sh: time per plan, memory, write
#                calls, program size
#     pauses     scripts/measure_pauses.sh: the dot pauses as the terminal sees them
#     windows    scripts/measure_windows.sh: versewright.exe's size, its DLLs, its
#                pauses under Wine
#     tidy       scripts/tidy.sh on two cores, timed
#     fuzz       line_editor_fuzz for 60 s on two cores, runs a second
#     clang      the clang preset built from nothing and its suite, on two cores, timed
#     keys       scripts/measure_key_calls.sh: the system calls a typed key costs
#     ci         .ci/run from a fresh clone on two cores, timed (named only: it
#                runs everything)
#   scripts/figures.sh --write   only make docs/FIGURES.md from docs/figures.tsv
# The sources measured are the commit checked out, "+changes" when the tree
# differs from it (but for the rows themselves). Exits non-zero when a measurement fails; the rows of the
# groups measured before it are kept.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/presets.sh"
table="$root/docs/figures.tsv"
document="$root/docs/FIGURES.md"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The version and commit being measured, as they stand when this starts; the
# rows this writes are no change to what it measures.
measured_sources() {
  local commit changes=""
  commit="$(git -C "$root" rev-parse --short HEAD)"
  git -C "$root" diff --quiet HEAD -- . ':(exclude)docs/figures.tsv' ':(exclude)docs/FIGURES.md' ||
    changes="+changes"
  echo "$(cmake -P "$root/cmake/print_version.cmake") ($commit$changes)"
}
sources="$(measured_sources)"

# Replaces (or adds) the row of ID in the table: ID, figure, how, sources,
# measured, goal, tab-separated.
set_row() {  # set_row ID FIGURE HOW MEASURED GOAL
  local id="$1" row
  row="$(printf '%s\t%s\t%s\t%s\t%s\t%s' "$1" "$2" "$3" "$sources" "$4" "$5")"
  awk -F '\t' -v id="$id" -v row="$row" '
    $1 == id { print row; done = 1; next }
    { print }
    END { if (!done) print row }' "$table" >"$table.new"
  mv "$table.new" "$table"
  echo "figures.sh: $id: $4"
}

# docs/FIGURES.md: the table's rows under a heading, the program's figures
# first, then the tools'; a row of an ID not listed here comes last.
figure_order="plan_time memory plan_writes program_size pauses key_calls windows_size windows_pauses clang_time tidy_time fuzz_rate ci_time"
write_document() {
  {
    cat <<'EOF'
# Measured figures

Made by `scripts/figures.sh` from `docs/figures.tsv`, each row by the command in
it, on the sources it names (a version and its commit), on the development
machine (AMD EPYC, 2.4 GHz, Release builds, other work running beside). The
figures move with the code and the machine's load: measure again with the
command rather than trust an old row. `scripts/figures.sh GROUP` measures one
group again and rewrites its rows.

| figure | how | measured on | measured | goal |
|---|---|---|---|---|
EOF
    awk -F '\t' -v order="$figure_order" '
      BEGIN { n = split(order, ids, " "); for (i = 1; i <= n; i++) rank[ids[i]] = i }
      !/^#/ && NF >= 6 {
        line = sprintf("| %s | `%s` | %s | %s | %s |", $2, $3, $4, $5, $6)
        at = ($1 in rank) ? rank[$1] : n + (++extra)
        rows[at] = line; if (at > last) last = at
      }
      END { for (i = 1; i <= last; i++) if (i in rows) print rows[i] }' "$table"
  } >"$document.new"
  mv "$document.new" "$document"
}

# Wall time of a command, in whole seconds; its output goes to LOG.
timed() {  # timed LOG COMMAND...
  local log="$1" start
  shift
  start="$(date +%s)"
  if ! "$@" >"$log" 2>&1; then
    # The work directory goes at exit: the whole log is kept beside it.
    local kept="${TMPDIR:-/tmp}/figures-$(basename "$log")"
    cp "$log" "$kept"
    tail -n 30 "$log" >&2
    echo "figures.sh: $* failed (its whole output: $kept)" >&2
    return 1
  fi
  echo $(($(date +%s) - start))
}
minutes() {  # minutes SECONDS: "7 min 19 s", or "45 s"
  if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi
}

measure_resources() {
  "$root/scripts/measure_resources.sh" | tee "$work/resources.log"
  local log="$work/resources.log" times memory writes bytes size
  times="$(awk '/^    (single|two)_count_plan\// {
      name = $1; sub(/.*_plan\//, "", name)
      printf "%s%s pages %s %s", sep, name, $2, ($3 == "us" ? "µs" : $3); sep = ", " }' "$log")"
  memory="$(awk '/peak resident memory/ { print $4 }' "$log")"
  read -r writes bytes < <(awk '/plan file write calls/ { b = $0; sub(/.*\(/, "", b); sub(/ bytes written.*/, "", b); print $5, b }' "$log")
  size="$(awk '/stripped program/ { print $3 }' "$log")"
  set_row plan_time "time to build one year's plan text" \
    "scripts/measure_resources.sh (plan_bench, Google Benchmark, median of 5)" "$times" "≤ 10 µs"
  set_row memory "peak resident memory of a whole run" "scripts/measure_resources.sh" "$memory KiB" "< 4 MiB"
  set_row plan_writes "write calls that put the plan file on disk" "scripts/measure_resources.sh (strace)" \
    "$writes ($bytes bytes for 1200 pages)" "1"
  set_row program_size "stripped program size" "scripts/measure_resources.sh" "$size bytes" "< 1 MiB"
}

# The ratios of pause_timer's runs, by pause length: "80 ticks 0.99–1.00, ...".
pause_ratios() {  # pause_ratios LOG
  awk '/^run [0-9]+ / {
      ticks = $3; ratio = $NF
      if (!(ticks in low)) { order[++n] = ticks; low[ticks] = ratio; high[ticks] = ratio }
      if (ratio < low[ticks]) low[ticks] = ratio
      if (ratio > high[ticks]) high[ticks] = ratio
    }
    END { for (i = 1; i <= n; i++) printf "%s%s ticks %s–%s", (i > 1 ? ", " : ""), order[i], low[order[i]], high[order[i]] }' "$1"
}

measure_pauses() {
  "$root/scripts/measure_pauses.sh" | tee "$work/pauses.log"
  set_row pauses "dot pauses as the terminal sees them, actual ÷ nominal (3 runs)" \
    "scripts/measure_pauses.sh" "$(pause_ratios "$work/pauses.log")" "1.000 ± 0.001"
}

measure_windows() {
  "$root/scripts/measure_windows.sh" | tee "$work/windows.log"
  local size dlls
  size="$(awk '/stripped size/ { print $3 }' "$work/windows.log")"
  dlls="$(sed -n 's/^  DLLs it needs   \(.*[^ ]\) *goal.*/\1/p' "$work/windows.log" | sed 's/ *$//; s/ /, /g')"
  set_row windows_size "Windows: stripped versewright.exe" "scripts/measure_windows.sh" \
    "$size bytes (needs only $dlls)" "< 1 MiB"
  set_row windows_pauses "Windows: dot pauses under Wine as the terminal sees them, actual ÷ nominal (3 runs)" \
    "scripts/measure_windows.sh (scripts/measure_pauses.sh --windows)" "$(pause_ratios "$work/windows.log")" \
    "1.000 ± 0.001"
}

measure_keys() {
  "$root/scripts/measure_key_calls.sh" | tee "$work/keys.log"
  local per_key calls
  per_key="$(sed -n 's/^[0-9]* keys, \([0-9.]*\) system calls per key:$/\1/p' "$work/keys.log")"
  calls="$(awk '/^  [a-z_0-9]+ +[0-9.]+$/ { printf "%s%s %s", sep, $1, $2; sep = ", " }' "$work/keys.log")"
  set_row key_calls "system calls a typed key costs at a question (100 keys, each read alone)" \
    "scripts/measure_key_calls.sh (strace)" "$per_key ($calls)" "≤ 3"
}

measure_tidy() {
  local seconds
  seconds="$(timed "$work/tidy.log" taskset -c 2,3 "$root/scripts/tidy.sh")"
  set_row tidy_time "clang-tidy over the program's sources on two cores" \
    "taskset -c 2,3 scripts/tidy.sh (configuring build-tidy/ included)" "$(minutes "$seconds")" "< 1 min"
}

measure_fuzz() {
  FUZZ_SECONDS=60 taskset -c 2,3 "$root/scripts/fuzz.sh" line_editor_fuzz | tee "$work/fuzz.log"
  local runs seconds
  read -r runs seconds < <(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$work/fuzz.log")
  set_row fuzz_rate "line_editor_fuzz on two cores, 60 s from its seeds" \
    "FUZZ_SECONDS=60 taskset -c 2,3 scripts/fuzz.sh line_editor_fuzz" \
    "$((runs / seconds)) runs a second ($runs runs)" "every planted wrapping or cap fault found from the seeds"
}

measure_clang() {
  rm -rf "$(preset_dir clang)"
  local build suite tests
  build="$(cd "$root" && timed "$work/clang-build.log" \
    bash -c 'taskset -c 2,3 cmake --preset clang && taskset -c 2,3 cmake --build --preset clang -j2')"
  suite="$(cd "$root" && VERSEWRIGHT_INVARIANT_STRIDE=31 timed "$work/clang-tests.log" \
    taskset -c 2,3 ctest --preset clang -j8)"
  tests="$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$work/clang-tests.log")"
  set_row clang_time "the clang preset on two cores: configure and build from nothing, then the whole suite" \
    "taskset -c 2,3 cmake --preset clang && taskset -c 2,3 cmake --build --preset clang -j2, then VERSEWRIGHT_INVARIANT_STRIDE=31 taskset -c 2,3 ctest --preset clang -j8" \
    "build $(minutes "$build"), suite $(minutes "$suite"), $tests tests" \
    "no slower than the sanitize preset it can stand in for"
}

measure_ci() {
  git clone -q "$root" "$work/clone"
  local seconds
  seconds="$(cd "$work/clone" && CI=true timed "$work/ci.log" taskset -c 0,1 bash .ci/run </dev/null)"
  set_row ci_time "CI on two cores: .ci/run from a fresh clone, no terminal, no standard input" \
    "CI=true taskset -c 0,1 bash .ci/run </dev/null" "$(minutes "$seconds")" "< 15 min"
}

if [ "${1:-}" = --write ]; then
  write_document
  exit
fi
groups=("$@")
[ "${#groups[@]}" -gt 0 ] || groups=(resources pauses windows keys tidy fuzz clang)
for group in "${groups[@]}"; do
  case "$group" in
    resources | pauses | windows | keys | tidy | fuzz | clang | ci) ;;
    *) echo "figures.sh: no group '$group' (resources pauses windows keys tidy fuzz clang ci)" >&2; exit 2 ;;
  esac
done
for group in "${groups[@]}"; do
  "measure_$group"
  write_document
done
