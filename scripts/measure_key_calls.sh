#!/usr/bin/env bash
# Counts the system calls one typed key costs: the program waits at its first
# question in tmux, strace follows it, and KEYS digits are typed one at a time,
# each once the echo of the one before has gone out, so every key is read
# alone. Prints the calls per key, each call's name with its share (goal: at
# most 3, the wait, the read and the write of the echo).
#   scripts/measure_key_calls.sh [KEYS [PROGRAM]]
#   KEYS     keys to type (default 100)
#   PROGRAM  the program (default: the release preset's build/versewright,
#            built first)
# Exits non-zero when a key costs more than 3 calls.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"
source "$root/scripts/within.sh"
# Each key is typed once the one before has echoed: a quick look.
WITHIN_POLL=0.02

need_packages_for strace tmux

keys="${1:-100}"
program="${2:-}"
if [ -z "$program" ]; then
  need_packages_for build test-libraries
  (
    cd "$root"
    [ -f "$(preset_dir release)/CMakeCache.txt" ] || cmake --preset release
    cmake --build --preset release -j "$(build_jobs)" --target versewright
  )
  program="$(preset_dir release)/versewright"
fi
program="$(realpath "$program")"

work="$(mktemp -d)"
socket="$work/tmux.socket"
tracer=""
cleanup() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null || true
  tmux -S "$socket" kill-server 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP


mkdir "$work/run"
# Wide enough that the answer never reaches the row's end, where an echo moves
# to the next row and is no longer the one byte counted below.
tmux -S "$socket" -f /dev/null new-session -d -x "$((keys + 40))" -y 25 -c "$work/run" "exec $(printf '%q' "$program")"
pid="$(tmux -S "$socket" display-message -p '#{pane_pid}')"
at_question() { tmux -S "$socket" capture-pane -p | grep -q '^> *$'; }
within 40 at_question || { echo "measure_key_calls: the question never came" >&2; exit 1; }

strace -f -qq -o "$work/trace" -p "$pid" &
tracer=$!
traced() { grep -q '^TracerPid:[[:space:]]*[1-9]' "/proc/$pid/status"; }
within 10 traced || { echo "measure_key_calls: strace could not follow the program" >&2; exit 1; }

echoes() { grep -c 'write([0-9]*, "1", 1)' "$work/trace" 2>/dev/null || true; }
for ((key = 1; key <= keys; key++)); do
  tmux -S "$socket" send-keys -t 0 1
  echoed() { [ "$(echoes)" -ge "$key" ]; }
  within 10 echoed || { echo "measure_key_calls: no echo of key $key" >&2; exit 1; }
done
kill -INT "$tracer"
wait "$tracer" 2>/dev/null || true
tracer=""

# From the first key's read to the last key's echo, and the wait before that
# first read (begun before strace came, so recorded as resumed).
awk -v keys="$keys" '
  { name = $2; sub(/\(.*/, "", name) }
  $2 ~ /^<\.\.\./ { next }
  !started && /read\([0-9]+, "1", / { started = 1; counts["(the wait before the first key)"] = 1; total = 1 }
  started { counts[name]++; total++ }
  started && /write\([0-9]+, "1", 1\)/ { if (++echoed == keys) exit }
  END {
    printf "%d keys, %.2f system calls per key:\n", keys, total / keys
    for (each in counts) if (each !~ /^\(/) printf "  %-16s %.2f\n", each, counts[each] / keys
    if (total / keys > 3.0001) { print "more than 3 per key"; exit 1 }
  }' "$work/trace"
