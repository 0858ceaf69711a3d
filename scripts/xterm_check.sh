#!/usr/bin/env bash
# Runs the program in a real xterm (or rxvt-unicode, or mlterm) under Xvfb, in
# the terminal's own default colours (black text on a white background in
# each), types its answers with xdotool and, from screenshots, requires every
# character of each screen to stand out from its cell: the title with its dots
# (in xterm), the instruction box with the question, the page-count question
# with a typed answer, and the closing line; at the page-count question, the
# cursor to show on the program's black (rxvt-unicode draws it in its own
# foreground colour, black, unless the program gives it one); and once the
# program has ended, the shell's next output on a fresh row and nothing the
# log does not hold (a stray "\" of a sequence the terminal did not take
# whole, text swallowed after one it took for unfinished).
#   scripts/xterm_check.sh [PROGRAM [TERMINAL]]
#                              the program to run (default build/versewright)
#                              in xterm (the default), urxvt or mlterm
#   VERSEWRIGHT_XTERM_SCREEN   the helper that reads the screenshots
#                              (default: xterm_screen beside the program)
#   VERSEWRIGHT_REALTERM_SHOTS a directory to keep the screenshots in (NAME.xwd,
#                              with the log xterm kept of the program's output)
# Exits 1 naming each screen and row where something does not stand out, or the
# cursor that does not.
# Needs no terminal and no standard input; every wait is bounded, and Xvfb and
# xterm are ended on every way out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"
source "$root/scripts/within.sh"

program="$(realpath "${1:-$(preset_dir release)/versewright}")"
terminal="${2:-xterm}"
case "$terminal" in
  xterm) window_class=XTerm; require_packages_for xterm ;;
  urxvt) window_class=URxvt; require_packages_for xterm urxvt ;;
  mlterm) window_class=mlterm; require_packages_for xterm mlterm ;;
  *) echo "xterm_check: no terminal $terminal (xterm, urxvt or mlterm)" >&2; exit 2 ;;
esac
helper="${VERSEWRIGHT_XTERM_SCREEN:-$(dirname "$program")/xterm_screen}"
for file in "$program" "$helper"; do
  [ -x "$file" ] || { echo "xterm_check: no program $file (build the release preset first)" >&2; exit 2; }
done
size=80x24
started=$(date +%s%N)

work="$(mktemp -d)"
xvfb_pid=""
xterm_pid=""
helper_pid=""
cleanup() {
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null || true
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP


# A display of its own, whichever number is free: Xvfb writes it to fd 3. No
# reset when the last client leaves: a server resetting after the probe below
# refuses xterm's connection. Under timeout, a server left behind by a killed
# check ends all the same, and xterm and the program with it.
timeout 150 Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# Says why, when the X server is not there: its log, and whether it still runs.
x_trouble() {
  echo "xterm_check: $1" >&2
  kill -0 "$xvfb_pid" 2>/dev/null || echo "xterm_check: Xvfb is no longer running; it said:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}
display_answers() {
  grep -qx '[0-9][0-9]*' "$work/display" && DISPLAY=":$(head -n 1 "$work/display")" xdpyinfo >/dev/null 2>&1
}
within 20 display_answers || x_trouble "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# The terminal as it comes: no resources but its own app-defaults (no user
# files, no resources on the display). The log of what the program writes says
# which cells must show something: xterm keeps one itself; in rxvt-unicode and
# mlterm, which keep none, script(1) keeps it, on a terminal of its own of the
# same size. rxvt-unicode and mlterm without their scrollbars, so the window
# holds only the cells. The program runs under a shell, which says when it has
# ended and then waits, so the screen after the run can be looked at too.
mkdir "$work/run" "$work/home"
log="$work/xterm.log"
after_run='"$0"; echo "NEXT $?"; exec sleep 300'
(
  cd "$work/run"
  set -- env -u XENVIRONMENT -u XAPPLRESDIR -u XUSERFILESEARCHPATH -u XFILESEARCHPATH HOME="$work/home"
  case "$terminal" in
    xterm) exec "$@" xterm -geometry "$size+0+0" -l -lf "$log" -e sh -c "$after_run" "$program" ;;
    urxvt) set -- "$@" urxvt -geometry "$size+0+0" +sb ;;
    mlterm) set -- "$@" mlterm --geometry "$size+0+0" --sb=false ;;
  esac
  exec "$@" -e script -q -f -c "sh -c $(printf '%q' "$after_run") $(printf '%q' "$program")" "$log"
) >"$work/xterm.err" 2>&1 &
xterm_pid=$!

find_window() {
  window=$(xdotool search --onlyvisible --class "$window_class" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
if ! within 20 find_window; then
  cat "$work/xterm.err" >&2
  x_trouble "no $terminal window on $DISPLAY"
fi

failed=0

# wait SECONDS TEXT...: the program has written a screen showing every TEXT.
# The helper runs in the background: bash runs a trap (Ctrl-C, CTest's
# timeout) at once only while it waits with `wait`, not on a foreground child.
wait_for() {
  local seconds=$1
  shift
  "$helper" "$size" wait "$log" "$(( seconds * 1000 ))" "$@" &
  helper_pid=$!
  wait "$helper_pid"
}

# check NAME [cursor]: a screenshot of the window shows, legibly, every
# character the log has so far (or, with `cursor`, the cursor where the log
# puts it, standing out from the blank cell after it). The log is copied first,
# so the screenshot holds at least what the copy drew; tried again for a short
# while, as the terminal may paint a moment after it logs (the cursor after the
# text before it) and a pause's dots keep coming.
check() {
  local name=$1 what=${2:-legible} deadline=$(( $(date +%s%N) + 3000000000 ))
  local fault="not every character stands out in $terminal's black on white"
  [ "$what" = cursor ] && fault="the cursor does not show in $terminal"
  [ "$what" = exact ] && fault="$terminal does not show exactly what was written"
  echo "no screenshot: the $terminal window went away first" >"$work/$name.out"
  while :; do
    cp "$log" "$work/$name.log"
    # The closing screen ends with the program: its window may go while this tries.
    if xwd -silent -id "$window" -out "$work/$name.new.xwd" 2>>"$work/xwd.err"; then
      mv "$work/$name.new.xwd" "$work/$name.xwd"
      if "$helper" "$size" "$what" "$work/$name.log" "$work/$name.xwd" >"$work/$name.out" 2>&1; then
        echo "$name: $(cat "$work/$name.out")"
        break
      fi
    else
      deadline=0
    fi
    if [ "$(date +%s%N)" -ge "$deadline" ]; then
      echo "$name: $fault:" >&2
      cat "$work/$name.out" >&2
      failed=1
      break
    fi
    sleep 0.05
  done
  if [ -n "${VERSEWRIGHT_REALTERM_SHOTS:-}" ]; then
    mkdir -p "$VERSEWRIGHT_REALTERM_SHOTS"
    cp "$work/$name.log" "$VERSEWRIGHT_REALTERM_SHOTS/"
    if [ -f "$work/$name.xwd" ]; then cp "$work/$name.xwd" "$VERSEWRIGHT_REALTERM_SHOTS/"; fi
  fi
}

# Keys through XTEST, to the terminal's window (xterm ignores synthetic events sent
# to it directly). With no window manager the pointer's window has the focus.
keys() {
  xdotool mousemove --window "$window" 40 40 windowfocus "$window" key --clearmodifiers "$@"
}

dots=..............................
wait_for 30 "Orv's" "Produced by Orvelin" "$dots"
# rxvt-unicode's own palette has pure blue (#0000ff) for the block letters'
# light blue, 2.4:1 on black: the terminal's choice, which the program's
# sixteen colours cannot change, so the title is judged in xterm alone.
# mlterm draws its font under Xvfb in strokes too thin and dim for the
# legibility measure (a dot's commonest colour is its edge's): there only what
# it shows after the run is judged, which is what mlterm gets wrong when it
# does.
legible=legible
[ "$terminal" = mlterm ] && legible=""
if [ "$terminal" = xterm ]; then check title; fi
wait_for 30 "Please enter your choice."
[ -z "$legible" ] || check menu
keys 1 Return
wait_for 20 "Please give the total number of pages your Bible has."
keys 1 2 0 0
wait_for 20 "> 1200"
[ -z "$legible" ] || check page_count
check page_count_cursor cursor
keys Return
wait_for 20 "Your file is complete!  Closing Program."
[ -z "$legible" ] || check closing
# The shell's line after the run: on a fresh row, in the terminal's own
# colours, and nothing but what the log holds.
wait_for 20 "NEXT 0"
check after_the_run exact

elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$failed" -ne 0 ]; then
  echo "xterm_check: FAILED in $terminal after $elapsed ms" >&2
  exit 1
fi
screens="every screen legible in $terminal's black on white, "
[ "$terminal" = xterm ] || screens="every screen after the title legible in $terminal's black on white, "
if [ "$terminal" = mlterm ]; then screens=""; fi
echo "xterm_check: in $terminal ${screens}the cursor showing, the shell's next line exactly as written ($elapsed ms)"
