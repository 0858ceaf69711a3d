#!/usr/bin/env bash
# Measures what a whole run costs and prints it against the goals:
#   - peak resident memory of a run answering 1 and 1200 (goal: under 4 MiB)
#   - write calls that put the plan file on disk (goal: one)
#   - size of the stripped program (goal: under 1 MiB)
#   - time to build one plan, from the benchmark (goal: at most 10 us)
#   scripts/measure_resources.sh   (the release preset's program and benchmark, in build/)
# Each run of the program lasts about 9 s of its own pauses; two runs are made.
# Exits non-zero when memory, write count or size misses its goal (the time per
# plan depends too much on the machine's load to fail a run on its own).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

need_packages_for build test-libraries strace binutils

build="$(preset_dir release)"
# The presets are looked up in the current directory.
(
  cd "$root"
  [ -f "$build/CMakeCache.txt" ] || cmake --preset release
  cmake --build --preset release -j "$(build_jobs)" --target versewright plan_bench run_measure
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
answers=(--answer "Please enter your choice." 1 --answer "pages your Bible has." 1200)
missed=0
verdict=""
judge() {  # judge CONDITION_VALUE: sets $verdict, remembers a miss
  if [ "$1" -eq 1 ]; then verdict="ok"; else verdict="MISSED"; missed=1; fi
}

# ---- Peak resident memory of a whole run
mkdir "$work/memory"
run="$("$build/run_measure" --dir "$work/memory" --timeout 60 "${answers[@]}" -- "$build/versewright")" || {
  echo "$run"
  echo "the measured run did not end normally" >&2
  exit 1
}
peak_kib="$(awk '$1 == "peak_rss_kib" { print $2 }' <<<"$run")"
elapsed="$(awk '$1 == "elapsed_s" { print $2 }' <<<"$run")"
[ -s "$work/memory/Reading_Schedule.txt" ] || { echo "the run wrote no plan file" >&2; exit 1; }

# ---- Write calls that put the plan file on disk
mkdir "$work/writes"
"$build/run_measure" --dir "$work/writes" --timeout 60 "${answers[@]}" -- \
  strace -f -qq -s 0 -o "$work/strace.log" -e trace=openat,open,creat,write,writev,pwrite64,pwritev,pwritev2,close \
  "$build/versewright" >/dev/null
# Follows the descriptor the plan file was created on until it is closed.
read -r plan_writes plan_bytes < <(awk '
  function ret(line) { sub(/.*= /, "", line); return line + 0 }
  /Reading_Schedule\.txt/ && /O_CREAT|creat\(/ && !/= -1/ { fd = ret($0); open_ = 1; next }
  open_ && $2 ~ "^(write|writev|pwrite64|pwritev|pwritev2)\\(" fd "," { writes++; bytes += ret($0); next }
  open_ && $2 ~ "^close\\(" fd "\\)" { open_ = 0 }
  END { print writes + 0, bytes + 0 }' "$work/strace.log")
file_bytes="$(stat -c %s "$work/writes/Reading_Schedule.txt")"

# ---- Stripped program size
strip -o "$work/versewright.stripped" "$build/versewright"
stripped="$(stat -c %s "$work/versewright.stripped")"

# ---- Time per plan
bench="$("$build/plan_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_filter='plan' 2>/dev/null | awk '/_median/ { print $1, $2, $3 }')"
worst_us="$(awk '{ t = ($3 == "us") ? $2 : ($3 == "ns" ? $2 / 1000 : $2 * 1000); if (t > w) w = t } END { print w }' <<<"$bench")"

echo
echo "Resource figures (whole run answering 1 and 1200, ${elapsed} s)"
judge $((peak_kib < 4096))
printf '  peak resident memory   %6d KiB   goal < 4096 KiB      %s\n' "$peak_kib" "$verdict"
judge $((plan_writes == 1 && plan_bytes == file_bytes))
printf '  plan file write calls  %6d       goal 1               %s   (%d bytes written, file %d bytes)\n' \
  "$plan_writes" "$verdict" "$plan_bytes" "$file_bytes"
judge $((stripped < 1048576))
printf '  stripped program       %6d B     goal < 1048576 B     %s\n' "$stripped" "$verdict"
echo "  time per plan (median of 5), goal <= 10 us:"
while read -r name time unit; do
  printf '    %-34s %8s %s\n' "${name%_median}" "$time" "$unit"
done <<<"$bench"
time_ok="$(awk -v w="$worst_us" 'BEGIN { print (w <= 10) ? "ok" : "MISSED (not counted in the exit status)" }')"
echo "    slowest ${worst_us} us: $time_ok"
exit "$missed"
